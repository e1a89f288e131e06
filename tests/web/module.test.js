// The page's module under Node.js, against the native tool: the golden table
// (every sample and fuzz seed: result, size, pixel CRCs), the files of
// `convert` in each PNG profile, --cuts and --canvas byte for byte (a
// Japanese name among them), and the way back as `encode --like` makes it.
//
//   node --no-experimental-fetch --test tests/web/
// with G00KIT_WEB_SITE (the built site; build-web/site by default) and
// G00KIT_TOOL (the native command-line tool) set, as scripts/build-web does.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { crc32, readPng } = require("./png.js");

const project = path.resolve(__dirname, "../..");
const site = path.resolve(process.env.G00KIT_WEB_SITE || path.join(project, "build-web/site"));
const tool = process.env.G00KIT_TOOL;
const api = require(path.join(site, "g00kit-api.js"));
const factory = require(path.join(site, "g00kit-core.js"));
// The time chunks of both sides name the same moment.
const epoch = "1700000000";
const ready = api.create(factory, { preRun: [(module) => { module.ENV.SOURCE_DATE_EPOCH = epoch; }] }).ready;

function native(args, cwd) {
  assert.ok(tool, "G00KIT_TOOL names the native command-line tool");
  return execFileSync(tool, args, { cwd, env: { ...process.env, SOURCE_DATE_EPOCH: epoch }, stdio: "pipe" });
}

// The files below `folder`, by name.
function filesOf(folder) {
  return Object.fromEntries(fs.readdirSync(folder).sort().map((name) => [name, fs.readFileSync(path.join(folder, name))]));
}

function scratch() {
  return fs.mkdtempSync(path.join(os.tmpdir(), "g00kit-web-"));
}

function readGolden() {
  const lines = fs.readFileSync(path.join(project, "tests/golden/golden.tsv"), "utf8").split("\n");
  return lines.filter((line) => line !== "" && !line.startsWith("#")).map((line) => {
    const [source, bytes, type, size, bmp, png, bmpPixels, pngPixels] = line.split("\t");
    return { source, bytes: Number(bytes), type, size, bmp, png, bmpPixels, pngPixels };
  });
}

// The result of one conversion through the module: its code's name, and the
// one file it wrote.
function convertOne(g00kit, row, settings) {
  try {
    const { files } = g00kit.convert(path.basename(row.source), fs.readFileSync(path.join(project, row.source)), settings);
    assert.equal(files.length, 1, `${row.source}: one file`);
    return { result: "Ok", file: files[0] };
  } catch (error) {
    if (error.name !== "G00kitError") throw error;
    return { result: error.result, message: error.message };
  }
}

// The BMP's pixel data and size, as the golden table reads them.
function bmpFacts(file) {
  const bytes = Buffer.from(file);
  return { size: `${bytes.readInt32LE(18)}x${bytes.readInt32LE(22)}`, pixels: crc32(bytes.subarray(bytes.readUInt32LE(10))) };
}

// A 32-bit BMP of a decoded picture, alpha in the fourth byte, as
// `convert -f bmp` writes one.
function bmpOf({ width, height, rgba }) {
  const file = Buffer.alloc(54 + rgba.length);
  file.write("BM", 0, "latin1");
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(54, 10);
  file.writeUInt32LE(40, 14);
  file.writeInt32LE(width, 18);
  file.writeInt32LE(height, 22);
  file.writeUInt16LE(1, 26);
  file.writeUInt16LE(32, 28);
  file.writeUInt32LE(rgba.length, 34);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const from = (y * width + x) * 4;
      const to = 54 + ((height - 1 - y) * width + x) * 4;
      file[to] = rgba[from + 2];
      file[to + 1] = rgba[from + 1];
      file[to + 2] = rgba[from];
      file[to + 3] = rgba[from + 3];
    }
  }
  return file;
}

const samples = fs.readdirSync(path.join(project, "samples")).filter((name) => name.endsWith(".g00")).sort();
const composites = samples.filter((name) => fs.readFileSync(path.join(project, "samples", name))[0] === 2);

test("every golden source converts as natively: result, size and pixels, to BMP and PNG", async () => {
  const g00kit = await ready;
  const golden = readGolden();
  assert.ok(golden.length > 0);
  for (const row of golden) {
    const bmp = convertOne(g00kit, row, { format: "bmp" });
    assert.equal(bmp.result, row.bmp, `${row.source}: BMP result (${bmp.message || ""})`);
    if (bmp.result === "Ok") {
      assert.equal(row.type, String(fs.readFileSync(path.join(project, row.source))[0]));
      assert.deepEqual(bmpFacts(bmp.file.bytes), { size: row.size, pixels: row.bmpPixels }, row.source);
    } else {
      // The reason is the tool's own line: the message and the code's name.
      assert.match(bmp.message, new RegExp(`\\(${row.bmp}\\)`), row.source);
    }
    const png = convertOne(g00kit, row, { format: "png", profile: "compat" });
    assert.equal(png.result, row.png, `${row.source}: PNG result`);
    if (png.result === "Ok") assert.equal(crc32(readPng(png.file.bytes).rgba), row.pngPixels, row.source);
  }
});

test("decode gives the stored picture top-down with raw alpha, or the reason", async () => {
  const g00kit = await ready;
  for (const row of readGolden()) {
    const bytes = fs.readFileSync(path.join(project, row.source));
    if (row.bmp !== "Ok") {
      // An empty file, which the road cannot read, is damaged data in memory.
      const expected = row.bmp === "ReadFailed" && bytes.length === 0 ? "Corrupt" : row.bmp;
      assert.throws(() => g00kit.decode(bytes), (error) => error.result === expected && error.message.length > 0, row.source);
      continue;
    }
    const picture = g00kit.decode(bytes);
    assert.equal(String(picture.type), row.type, row.source);
    assert.equal(`${picture.width}x${picture.height}`, row.size, row.source);
    assert.ok(picture.rgba instanceof Uint8Array);
    // The BMP holds the same bytes bottom-up as blue, green, red, alpha.
    const stride = picture.width * 4;
    const bmp = new Uint8Array(picture.rgba.length);
    for (let y = 0; y < picture.height; ++y) {
      for (let x = 0; x < stride; x += 4) {
        const from = y * stride + x;
        const to = (picture.height - 1 - y) * stride + x;
        bmp[to] = picture.rgba[from + 2];
        bmp[to + 1] = picture.rgba[from + 1];
        bmp[to + 2] = picture.rgba[from];
        bmp[to + 3] = picture.rgba[from + 3];
      }
    }
    assert.equal(crc32(bmp), row.bmpPixels, row.source);
  }
});

test("toPng writes the file convert writes, byte for byte, in each profile", async () => {
  const g00kit = await ready;
  for (const profile of ["compat", "fast", "small"]) {
    const out = scratch();
    native(["convert", "-q", "--png", profile, "-o", out, ...samples.map((name) => path.join(project, "samples", name))]);
    for (const name of samples) {
      const expected = fs.readFileSync(path.join(out, name.replace(/\.g00$/, ".png")));
      const made = g00kit.toPng(fs.readFileSync(path.join(project, "samples", name)), profile);
      assert.ok(Buffer.from(made).equals(expected), `${name} with --png ${profile}`);
    }
    fs.rmSync(out, { recursive: true });
  }
  assert.ok(Buffer.from(g00kit.toPng(fs.readFileSync(path.join(project, "samples", samples[0])))).equals(
    Buffer.from(g00kit.toPng(fs.readFileSync(path.join(project, "samples", samples[0])), "fast"))), "fast by default");
  assert.throws(() => g00kit.toPng(fs.readFileSync(path.join(project, "samples", samples[0])), "tiny"), /unknown PNG profile/);
});

test("cuts and canvas: the files convert writes, names and bytes, also under a Japanese name", async () => {
  const g00kit = await ready;
  assert.ok(composites.length > 0);
  const cases = [
    { view: "cuts", args: ["--cuts"], settings: { view: "cuts" } },
    { view: "canvas", args: ["--canvas"], settings: { view: "canvas" } },
    { view: "chosen regions", args: ["--canvas", "--cut", "1,0"], settings: { view: "canvas", regions: [1, 0] } },
    { view: "cuts to BMP", args: ["--cuts", "-f", "bmp"], settings: { view: "cuts", format: "bmp" } },
  ];
  for (const sample of composites) {
    for (const japanese of [false, true]) {
      const input = scratch();
      const name = japanese ? `顔_${sample}` : sample;
      fs.copyFileSync(path.join(project, "samples", sample), path.join(input, name));
      for (const { view, args, settings } of cases) {
        const out = scratch();
        native(["convert", "-q", ...args, "-o", out, path.join(input, name)]);
        const expected = filesOf(out);
        const made = g00kit.convert(name, fs.readFileSync(path.join(input, name)), settings);
        assert.deepEqual(made.files.map((file) => file.name), Object.keys(expected), `${name}: ${view}`);
        for (const file of made.files) {
          assert.ok(Buffer.from(file.bytes).equals(expected[file.name]), `${name}: ${view}: ${file.name}`);
        }
        fs.rmSync(out, { recursive: true });
      }
      fs.rmSync(input, { recursive: true });
    }
  }
});

test("the way back: an edited picture becomes the source encode --like makes, checked and sized", async () => {
  const g00kit = await ready;
  for (const name of samples) {
    const original = fs.readFileSync(path.join(project, "samples", name));
    // An edit: one pixel of the picture changed (raw alpha kept, so the
    // picture goes back as it stands), saved as a PNG by our own writer.
    const picture = g00kit.decode(original);
    // The first pixel from the middle on that a block covers (opaque).
    let middle = (Math.floor(picture.height / 2) * picture.width + Math.floor(picture.width / 2)) * 4;
    while (picture.rgba[middle + 3] !== 255) middle += 4;
    picture.rgba.set([1, 2, 3, 255], middle);
    const work = scratch();
    const edited = bmpOf(picture);
    const editedName = name.replace(/\.g00$/, ".bmp");
    fs.writeFileSync(path.join(work, editedName), edited);
    const out = path.join(work, "patch");
    native(["encode", "-q", "--like", path.join(project, "samples", name), "-o", out, path.join(work, editedName)]);
    const expected = fs.readFileSync(path.join(out, name));
    const made = g00kit.encode(original, edited);
    assert.ok(Buffer.from(made.bytes).equals(expected), `${name}: the bytes of encode --like`);
    assert.equal(made.note, `${made.bytes.length} bytes, the original ${original.length}`);
    const back = g00kit.decode(made.bytes);
    assert.equal(back.type, picture.type, `${name}: the original's type is kept`);
    assert.deepEqual(Array.from(back.rgba.subarray(middle, middle + 4)), [1, 2, 3, 255], `${name}: the edit is in`);
    fs.rmSync(work, { recursive: true });
  }
  // A picture of another size is refused with both sizes.
  const small = fs.readFileSync(path.join(project, "samples", "fullcolour_badge.g00"));
  const large = fs.readFileSync(path.join(project, "samples", "fullcolour_landscape.g00"));
  assert.throws(() => g00kit.encode(large, g00kit.toPng(small)), (error) => /64/.test(error.message) && /160/.test(error.message));
  // Not an image at all.
  assert.throws(() => g00kit.encode(large, new Uint8Array([1, 2, 3])), (error) => error.name === "G00kitError");
  // Without an original, a new source of the type the picture needs.
  const fresh = g00kit.encode(null, g00kit.toPng(small));
  assert.equal(g00kit.decode(fresh.bytes).type, 0);
});

test("the way back for a cut set: the sidecar and its images become the source encode makes", async () => {
  const g00kit = await ready;
  for (const name of composites) {
    const work = scratch();
    const sample = path.join(project, "samples", name);
    const original = fs.readFileSync(sample);
    native(["convert", "-q", "--cuts", "-f", "bmp", "-o", path.join(work, "cuts"), sample]);
    const files = filesOf(path.join(work, "cuts"));
    const sidecarName = Object.keys(files).find((file) => file.endsWith(".cuts.json"));
    // An edit: one pixel of the first cut that a block shows.
    const cutName = Object.keys(files).find((file) => file.endsWith(".bmp"));
    const cut = Buffer.from(files[cutName]);
    let at = 54;
    while (cut.readUInt32LE(at) === 0) at += 4;
    cut[at] ^= 0x55;
    fs.writeFileSync(path.join(work, "cuts", cutName), cut);
    files[cutName] = cut;
    const images = Object.keys(files).filter((file) => file !== sidecarName).map((file) => ({ name: file, bytes: files[file] }));
    const sidecar = path.join(work, "cuts", sidecarName);
    native(["encode", "-q", "--like", sample, "-o", path.join(work, "like"), sidecar]);
    native(["encode", "-q", "-o", path.join(work, "plain"), sidecar]);

    const like = g00kit.encodeCuts(original, files[sidecarName], images);
    assert.ok(Buffer.from(like.bytes).equals(fs.readFileSync(path.join(work, "like", name))), `${name}: encode --like`);
    assert.equal(like.note, `${like.bytes.length} bytes, the original ${original.length}`);
    const plain = g00kit.encodeCuts(null, files[sidecarName], images);
    assert.ok(Buffer.from(plain.bytes).equals(fs.readFileSync(path.join(work, "plain", name))), `${name}: encode`);
    // An image the sidecar names is missing: refused, naming it.
    assert.throws(() => g00kit.encodeCuts(original, files[sidecarName], images.filter((image) => image.name !== cutName)),
      (error) => error.name === "G00kitError" && error.message.includes(cutName));
    fs.rmSync(work, { recursive: true });
  }
});

test("a picture larger than any source may hold is refused at once, with the reason", async () => {
  const g00kit = await ready;
  // A full-colour header claiming the size, and a stream header; no pixels.
  const cases = [
    { width: 8192, height: 8192, result: "Unsupported" },
    { width: 65535, height: 65535, result: "Unsupported" },
    { width: 8191, height: 8191, result: "Corrupt" },
  ];
  for (const { width, height, result } of cases) {
    const source = Buffer.alloc(29);
    source.writeUInt16LE(width, 1);
    source.writeUInt16LE(height, 3);
    source.writeUInt32LE(24, 5);
    source.writeUInt32LE((width * height * 3) >>> 0, 9);
    assert.throws(() => g00kit.decode(source), (error) => error.result === result &&
      error.message.endsWith(`(${result})`), `${width} x ${height}`);
    assert.throws(() => g00kit.toPng(source), (error) => error.result === result, `${width} x ${height} to PNG`);
  }
});
