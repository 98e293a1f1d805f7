"""zorvik.read of one NCW file, timed inside the interpreter once the module
is imported: the benchmark's clock file gets the nanoseconds before and after
the read (the import of numpy and of the module is not the read's time).
    python_read.py FILE.ncw CLOCK_FILE"""
import sys
import time

import numpy  # imported by the module at its first array otherwise
import zorvik

start = time.time_ns()
data, _ = zorvik.read(sys.argv[1])
end = time.time_ns()
with open(sys.argv[2], "w", encoding="ascii") as clock:
    clock.write(f"{start}\n{end}\n")
print(int(data[::4096].sum()))
