// g00kit's module in JavaScript: one instance of the WebAssembly module
// (g00kit-core.js) behind a few calls. The page, its workers and the Node.js
// tests all use it; in a page it also becomes window.g00kit:
//
//   g00kit.ready                 a Promise, settled once the module runs
//   g00kit.decode(bytes)         {type, width, height, rgba}: the picture (a
//                                composite's stacked picture), rgba top row
//                                first with the alpha the source stores; or
//                                throws an Error whose message is the reason
//   g00kit.toPng(bytes, profile) the PNG file `convert` writes with that
//                                profile ("fast" by default, "compat", "small")
//
// and, for the page: convert() (every file `convert` writes for a source,
// named as it names them, also --cuts and --canvas), encode() (the way
// back, as `encode` and `encode --like` make it) and encodeCuts() (the same
// for a cut sidecar and its images).
//
// Everything runs here: no byte of any file is sent anywhere.
(function (root) {
  "use strict";

  // The output modes of the conversion.
  const MODES = { bmp: 0, compat: 1, fast: 0x101, small: 0x201 };
  const VIEWS = { picture: 0, cuts: 1, canvas: 2 };

  // The conversion's result codes by number.
  const RESULTS = ["Ok", "Done", "NoMemory", "ReadFailed", "WriteFailed", "Unsupported", "Corrupt", "InternalError",
    "Cancelled"];

  // An Error whose message is the tool's reason; `result` names the code.
  function failure(message, code) {
    const error = new Error(message);
    error.name = "G00kitError";
    error.result = RESULTS[code] || "InternalError";
    return error;
  }

  // Whether a profile or format is one the command line takes.
  function modeOf(format, profile) {
    if (format === "bmp") return MODES.bmp;
    const name = profile || "fast";
    if (!Object.prototype.hasOwnProperty.call(MODES, name) || name === "bmp") {
      throw failure(`unknown PNG profile '${name}' (compat, fast or small)`, 7);
    }
    return MODES[name];
  }

  // The last path component, as a name the module's files may take: no
  // separator, not empty, not "." or "..".
  function safeName(name) {
    const base = String(name || "").split(/[\\/]/).pop();
    return base === "" || base === "." || base === ".." ? "source.g00" : base;
  }

  function create(factory, options) {
    let core = null;
    let serial = 0;
    const ready = factory(options || {}).then((module) => {
      core = module;
      return api;
    });

    function need() {
      if (core === null) throw failure("the module is not ready yet (await g00kit.ready)");
      return core;
    }

    // Copies `bytes` into the module's memory for the duration of `use`.
    function withBytes(bytes, use) {
      const m = need();
      const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
      const pointer = data.length > 0 ? m._malloc(data.length) : 0;
      if (data.length > 0 && pointer === 0) throw failure("memory could not be allocated (NoMemory)", 2);
      try {
        if (data.length > 0) m.HEAPU8.set(data, pointer);
        return use(pointer, data.length);
      } finally {
        if (pointer !== 0) m._free(pointer);
      }
    }

    function check(result) {
      const m = need();
      if (result !== 0) {
        const message = m.UTF8ToString(m._web_message());
        m._web_release();
        throw failure(message, result);
      }
    }

    // Puts `bytes` in the module's own block for sources, which it keeps
    // from call to call, and returns its place.
    function putSource(bytes) {
      const m = need();
      const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
      const pointer = m._web_input(data.length) >>> 0;
      if (pointer === 0) throw failure("memory could not be allocated (NoMemory)", 2);
      m.HEAPU8.set(data, pointer);
      return [pointer, data.length];
    }

    function decode(bytes) {
      const m = need();
      const [pointer, size] = putSource(bytes);
      check(m._web_decode(pointer, size));
      const width = m._web_width();
      const height = m._web_height();
      const picture = m._web_picture() >>> 0;
      // A copy of the script's own: the module's block serves the next call.
      const rgba = m.HEAPU8.slice(picture, picture + width * height * 4);
      const type = m._web_type();
      m._web_release();
      return { type, width, height, rgba };
    }

    // Removes a folder of the module's files and all it holds.
    function removeTree(path) {
      const fs = need().FS;
      for (const name of fs.readdir(path)) {
        if (name === "." || name === "..") continue;
        const child = `${path}/${name}`;
        if (fs.isDir(fs.stat(child).mode)) removeTree(child);
        else fs.unlink(child);
      }
      fs.rmdir(path);
    }

    // Every file `convert` writes for the source `name` with these options:
    // {format: "png"|"bmp", profile, view: "picture"|"cuts"|"canvas",
    // regions: [numbers]} -> {files: [{name, bytes}], warnings: [lines]}.
    function convert(name, bytes, settings) {
      const m = need();
      const fs = m.FS;
      const choice = settings || {};
      const mode = modeOf(choice.format, choice.profile);
      const view = VIEWS[choice.view || "picture"];
      if (view === undefined) throw failure(`unknown view '${choice.view}'`);
      const regions = (choice.regions || []).map((value) => Number(value) >>> 0);
      const work = `/work${++serial}`;
      const source = `${work}/in/${safeName(name)}`;
      fs.mkdir(work);
      try {
        fs.mkdir(`${work}/in`);
        fs.mkdir(`${work}/out`);
        fs.writeFile(source, bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
        const regionPointer = regions.length > 0 ? m._malloc(regions.length * 4) : 0;
        let result;
        try {
          if (regionPointer !== 0) m.HEAPU32.set(regions, regionPointer >>> 2);
          result = withString(source, (sourcePointer) =>
            withString(`${work}/out/`, (folderPointer) =>
              m._web_convert(sourcePointer, folderPointer, mode, view, regionPointer, regions.length)));
        } finally {
          if (regionPointer !== 0) m._free(regionPointer);
        }
        const warnings = m.UTF8ToString(m._web_warnings()).split("\n").filter((line) => line !== "");
        check(result);
        m._web_release();
        const files = fs.readdir(`${work}/out`)
          .filter((entry) => entry !== "." && entry !== ".." && !entry.startsWith("."))
          .sort()
          .map((entry) => ({ name: entry, bytes: fs.readFile(`${work}/out/${entry}`) }));
        return { files, warnings };
      } finally {
        removeTree(work);
      }
    }

    function withString(text, use) {
      const m = need();
      const size = m.lengthBytesUTF8(text) + 1;
      const pointer = m._malloc(size);
      if (pointer === 0) throw failure("memory could not be allocated (NoMemory)", 2);
      try {
        m.stringToUTF8(text, pointer, size);
        return use(pointer);
      } finally {
        m._free(pointer);
      }
    }

    // The file `convert` writes, through the C interface: the picture and
    // its PNG file in the module's memory, and one copy out.
    const PROFILES = { compat: 0, fast: 1, small: 2 };
    function toPng(bytes, profile) {
      const m = need();
      const name = profile || "fast";
      if (!Object.prototype.hasOwnProperty.call(PROFILES, name)) modeOf("png", name);
      const [pointer, size] = putSource(bytes);
      check(m._web_png(pointer, size, PROFILES[name]));
      const output = m._web_output() >>> 0;
      const png = m.HEAPU8.slice(output, output + m._web_output_size());
      m._web_release();
      return png;
    }

    // The way back: an edited PNG or BMP into a source, like `original`
    // when one is given (`encode --like`), else of the type the picture
    // needs (`encode`); {fast: true} takes the quick parse. The source is
    // checked by decoding it again. -> {bytes, note}: note is the size line
    // of an update ("29402 bytes, the original 29681").
    function encode(original, image, settings) {
      const m = need();
      const fast = settings && settings.fast ? 1 : 0;
      return withBytes(original || new Uint8Array(0), (originalPointer, originalSize) =>
        withBytes(image, (imagePointer, imageSize) => {
          check(m._web_encode(originalPointer, originalSize, imagePointer, imageSize, fast));
          const output = m._web_output() >>> 0;
          const bytes = m.HEAPU8.slice(output, output + m._web_output_size());
          const note = m.UTF8ToString(m._web_note());
          m._web_release();
          return { bytes, note };
        }));
    }

    // The way back for a cut set: the sidecar (`convert --cuts`'s
    // NAME.cuts.json) and its images [{name, bytes}] into the composite
    // source `encode` makes of them, like `original` when one is given
    // (`encode --like`). -> {bytes, note} as encode() gives them.
    function encodeCuts(original, sidecar, images, settings) {
      const m = need();
      const fast = settings && settings.fast ? 1 : 0;
      const held = [];
      const hold = (pointer) => {
        if (pointer === 0) throw failure("memory could not be allocated (NoMemory)", 2);
        held.push(pointer);
        return pointer;
      };
      try {
        const put = (bytes) => {
          const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
          const pointer = hold(m._malloc(Math.max(1, data.length)));
          m.HEAPU8.set(data, pointer);
          return [pointer, data.length];
        };
        const [originalPointer, originalSize] = original ? put(original) : [0, 0];
        const [sidecarPointer, sidecarSize] = put(sidecar);
        // The interface's image records: a name, the bytes and their size,
        // 4 bytes each in the module's 32-bit memory.
        const records = hold(m._malloc(Math.max(1, images.length) * 12));
        images.forEach((image, index) => {
          const size = m.lengthBytesUTF8(image.name) + 1;
          const name = hold(m._malloc(size));
          m.stringToUTF8(image.name, name, size);
          const [data, length] = put(image.bytes);
          m.HEAPU32.set([name, data, length], (records >>> 2) + index * 3);
        });
        check(m._web_encode_cuts(originalPointer, originalSize, sidecarPointer, sidecarSize, records, images.length,
          fast));
        const output = m._web_output() >>> 0;
        const bytes = m.HEAPU8.slice(output, output + m._web_output_size());
        const note = m.UTF8ToString(m._web_note());
        m._web_release();
        return { bytes, note };
      } finally {
        for (const pointer of held) m._free(pointer);
      }
    }

    const api = { ready, decode, toPng, convert, encode, encodeCuts };
    return api;
  }

  const exported = { create, modeOf, MODES, RESULTS };
  if (typeof module === "object" && module.exports) {
    module.exports = exported;
  } else {
    root.G00kitApi = exported;
  }
})(typeof self !== "undefined" ? self : this);
