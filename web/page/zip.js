// A zip archive of stored entries, made as a Blob of the entries' headers
// and their data as they are (Blobs or Files of the page's storage), so no
// entry is copied into memory: the browser streams the archive when it is
// saved. Zip64 records are written where a size, an offset or the count
// needs them (past 4 GB or 65535 entries), and always with `zip64: true`.
// Our own few lines rather than a library: stored entries need no
// compression code, and the zip libraries at hand build the archive in
// memory or pull in a deflate implementation the page does not need.

const kMax32 = 0xffffffff;
const kMax16 = 0xffff;
// Made on Unix (zip 6.3), so that unzip takes the names as UTF-8, as their
// flag says, and gives the files the mode rw-r--r--.
const kMadeBy = (3 << 8) | 63;
const kFileMode = (0o100644 << 16) >>> 0;

class Bytes {
  constructor(size) {
    this.view = new DataView(new ArrayBuffer(size));
    this.at = 0;
  }
  u16(v) { this.view.setUint16(this.at, v, true); this.at += 2; return this; }
  u32(v) { this.view.setUint32(this.at, v, true); this.at += 4; return this; }
  u64(v) { this.view.setBigUint64(this.at, BigInt(v), true); this.at += 8; return this; }
  raw(bytes) { new Uint8Array(this.view.buffer).set(bytes, this.at); this.at += bytes.length; return this; }
  get bytes() { return new Uint8Array(this.view.buffer); }
}

// MS-DOS time and date of a Date.
function dosTime(date) {
  return (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1);
}
function dosDate(date) {
  return ((Math.max(date.getFullYear(), 1980) - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate();
}

// entries: [{ name, data: Blob, crc }] with names that use "/" between
// directories. Returns the archive as a Blob.
export function zipBlob(entries, { zip64 = false, date = new Date() } = {}) {
  const encoder = new TextEncoder();
  const parts = [];
  const central = [];
  let offset = 0;
  for (const entry of entries) {
    const name = encoder.encode(entry.name);
    const size = entry.data.size;
    const big = zip64 || size >= kMax32 || offset >= kMax32;
    const version = big ? 45 : 20;
    // Local header: with Zip64, both sizes are in its extra field.
    const local = new Bytes(30 + name.length + (big ? 20 : 0))
      .u32(0x04034b50).u16(version).u16(0x0800).u16(0).u16(dosTime(date)).u16(dosDate(date))
      .u32(entry.crc).u32(big ? kMax32 : size).u32(big ? kMax32 : size)
      .u16(name.length).u16(big ? 20 : 0).raw(name);
    if (big) local.u16(0x0001).u16(16).u64(size).u64(size);
    // Central header: its Zip64 field holds the sizes and the offset.
    const record = new Bytes(46 + name.length + (big ? 28 : 0))
      .u32(0x02014b50).u16(kMadeBy).u16(version).u16(0x0800).u16(0).u16(dosTime(date)).u16(dosDate(date))
      .u32(entry.crc).u32(big ? kMax32 : size).u32(big ? kMax32 : size)
      .u16(name.length).u16(big ? 28 : 0).u16(0).u16(0).u16(0).u32(kFileMode).u32(big ? kMax32 : offset).raw(name);
    if (big) record.u16(0x0001).u16(24).u64(size).u64(size).u64(offset);
    parts.push(local.bytes, entry.data);
    central.push(record.bytes);
    offset += local.bytes.length + size;
  }
  const centralSize = central.reduce((sum, record) => sum + record.length, 0);
  const big = zip64 || entries.length >= kMax16 || offset >= kMax32 || centralSize >= kMax32;
  parts.push(...central);
  if (big) {
    const end64 = offset + centralSize;
    parts.push(new Bytes(56).u32(0x06064b50).u64(44).u16(kMadeBy).u16(45).u32(0).u32(0)
      .u64(entries.length).u64(entries.length).u64(centralSize).u64(offset).bytes);
    parts.push(new Bytes(20).u32(0x07064b50).u32(0).u64(end64).u32(1).bytes);
  }
  parts.push(new Bytes(22).u32(0x06054b50).u16(0).u16(0)
    .u16(big ? kMax16 : entries.length).u16(big ? kMax16 : entries.length)
    .u32(big ? kMax32 : centralSize).u32(big ? kMax32 : offset).u16(0).bytes);
  return new Blob(parts, { type: 'application/zip' });
}
