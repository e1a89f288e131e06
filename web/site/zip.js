// A ZIP archive of stored (uncompressed) files: the pictures inside are
// compressed already. Names are UTF-8 (flag bit 11), so Japanese names
// survive, and the archive says it was made on a Unix system: unzip takes
// the names of an archive made on MS-DOS for its code page and turns them
// into other characters, flag or no flag. The files are then ordinary ones
// that their owner may write and everyone read (rw-r--r--). Sizes and
// offsets are 32-bit: an archive of 4 GiB or more is refused.

const table = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

export function crc32(bytes) {
  let crc = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) crc = table[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

// "Version made by": Unix (3) in the high byte, the format's 2.0 in the low.
const MADE_ON_UNIX = (3 << 8) | 20;
// The external attributes of a Unix system: the file's mode in the high half.
const ORDINARY_FILE = (0o100644 << 16) >>> 0;

// [{name, bytes}] -> Blob of the archive.
export function makeZip(files, when = new Date()) {
  if (files.length > 0xffff) throw new Error("an archive holds at most 65535 files; download fewer at once");
  const encoder = new TextEncoder();
  const time = (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1);
  const date = ((Math.max(when.getFullYear(), 1980) - 1980) << 9) | ((when.getMonth() + 1) << 5) | when.getDate();
  const parts = [];
  const central = [];
  let offset = 0;
  for (const file of files) {
    const name = encoder.encode(file.name);
    const crc = crc32(file.bytes);
    const size = file.bytes.length;
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 20, true);
    local.setUint16(6, 0x0800, true);
    local.setUint16(8, 0, true);
    local.setUint16(10, time, true);
    local.setUint16(12, date, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, size, true);
    local.setUint32(22, size, true);
    local.setUint16(26, name.length, true);
    local.setUint16(28, 0, true);
    const entry = new DataView(new ArrayBuffer(46));
    entry.setUint32(0, 0x02014b50, true);
    entry.setUint16(4, MADE_ON_UNIX, true);
    entry.setUint16(6, 20, true);
    entry.setUint16(8, 0x0800, true);
    entry.setUint16(10, 0, true);
    entry.setUint16(12, time, true);
    entry.setUint16(14, date, true);
    entry.setUint32(16, crc, true);
    entry.setUint32(20, size, true);
    entry.setUint32(24, size, true);
    entry.setUint16(28, name.length, true);
    entry.setUint32(38, ORDINARY_FILE, true);
    entry.setUint32(42, offset, true);
    parts.push(local, name, file.bytes);
    central.push(entry, name);
    offset += 30 + name.length + size;
    if (offset >= 0xffffffff) throw new Error("the archive would reach 4 GiB; download fewer files at once");
  }
  const centralSize = central.reduce((sum, part) => sum + part.byteLength, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, centralSize, true);
  end.setUint32(16, offset, true);
  return new Blob([...parts, ...central, end], { type: "application/zip" });
}
