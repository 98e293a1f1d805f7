# Installs the package zorvik where the Python it was built for looks below
# the install prefix, found when installing (the prefix may be chosen then):
# the first of its site directories (the user's among them) that lies in
# lib/ below the prefix; /usr gives Debian's lib/python3/dist-packages,
# ~/.local the user's site-packages. A prefix where that Python never looks
# gets lib/pythonX.Y/site-packages and the line that makes it look there.
# The RUNPATH ($ORIGIN-relative) finds the library in any prefix; below /usr
# the system finds it, and a package has none.
set(prefix "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/+$" "" prefix "${prefix}")
if(ZORVIK_PYTHON_SITE)
  set(site "${ZORVIK_PYTHON_SITE}")
else()
  execute_process(
    COMMAND "${ZORVIK_PYTHON}" -c [=[
import os, site, sys
prefix = os.path.realpath(sys.argv[1])
for d in site.getsitepackages() + [site.getusersitepackages()]:
    d = os.path.realpath(d)
    if d.startswith(prefix + "/lib/"):
        print(os.path.relpath(d, prefix))
        break
else:
    print("lib/python%d.%d/site-packages" % sys.version_info[:2])
    print("unlisted")
]=] "${prefix}"
    OUTPUT_VARIABLE found RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "${ZORVIK_PYTHON} could not say where it finds modules")
  endif()
  string(REPLACE "\n" ";" found "${found}")
  list(GET found 0 site)
  list(LENGTH found unlisted)
  if(unlisted GREATER 1)
    message(STATUS "${ZORVIK_PYTHON} does not look in ${prefix}/${site}: "
                   "export PYTHONPATH=${prefix}/${site} (or install with --prefix ~/.local)")
  endif()
endif()
set(destination "${prefix}/${site}/zorvik")
file(INSTALL ${ZORVIK_PACKAGE_FILES} DESTINATION "${destination}")
get_filename_component(module_name "${ZORVIK_BUILT_MODULE}" NAME)
set(module "$ENV{DESTDIR}${destination}/${module_name}")
if(prefix STREQUAL "/usr")
  file(RPATH_REMOVE FILE "${module}")
else()
  file(RPATH_SET FILE "${module}" NEW_RPATH "${ZORVIK_RUNPATH}")
endif()
