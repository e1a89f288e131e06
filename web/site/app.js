// The page: sources dropped or picked become a grid of thumbnails; a viewer
// shows one at any zoom; downloads are the files `g00kit convert` writes,
// named as it names them; edited pictures dropped beside their originals
// become updated sources, as `g00kit encode --like` makes them. The work
// runs on Web Workers, one module each; the page's own module serves the
// viewer and window.g00kit.
import { makeZip } from "./zip.js";

const g00kit = G00kitApi.create(G00kitCore);
window.g00kit = g00kit;

// What one tab may hold: a source larger than this is refused before it is
// read, and the sources being worked on at once stay within the budget (a
// larger one runs alone), so that a batch cannot exhaust the tab.
const MAX_SOURCE_BYTES = 512 * 1024 * 1024;
const BATCH_BUDGET_BYTES = 256 * 1024 * 1024;
const THUMB = 128;

const $ = (id) => document.getElementById(id);
const state = { items: [], patches: [], nextId: 1 };

// --- workers -------------------------------------------------------------

class Pool {
  constructor(size) {
    this.size = size;
    this.workers = [];
    this.queue = [];
    this.running = new Map();
    this.inFlightBytes = 0;
    this.nextJob = 1;
    this.done = 0;
    this.total = 0;
  }

  spawn() {
    const worker = new Worker("worker.js");
    worker.busy = null;
    worker.onmessage = ({ data }) => this.finish(worker, data);
    worker.onerror = (event) => {
      event.preventDefault();
      this.finish(worker, { id: worker.busy && worker.busy.id, ok: false, broken: true, result: "InternalError",
        message: `the worker failed: ${event.message}` });
    };
    this.workers.push(worker);
    return worker;
  }

  // Runs `job` on a worker; resolves with the worker's reply.
  run(job, bytes) {
    return new Promise((resolve) => {
      this.queue.push({ job: { ...job, id: this.nextJob++ }, bytes, resolve });
      this.total += 1;
      this.pump();
    });
  }

  pump() {
    while (this.queue.length > 0) {
      const next = this.queue[0];
      const alone = this.running.size === 0;
      if (!alone && this.inFlightBytes + next.bytes > BATCH_BUDGET_BYTES) break;
      let worker = this.workers.find((candidate) => candidate.busy === null);
      if (!worker && this.workers.length < this.size) worker = this.spawn();
      if (!worker) break;
      this.queue.shift();
      worker.busy = next;
      this.inFlightBytes += next.bytes;
      this.running.set(next.job.id, worker);
      worker.postMessage(next.job);
    }
    showProgress(this);
  }

  finish(worker, reply) {
    const task = worker.busy;
    if (!task) return;
    worker.busy = null;
    this.inFlightBytes -= task.bytes;
    this.running.delete(task.job.id);
    if (reply.broken) this.retire(worker);
    this.done += 1;
    task.resolve(reply);
    this.pump();
  }

  retire(worker) {
    worker.terminate();
    this.workers = this.workers.filter((candidate) => candidate !== worker);
  }

  // Stop: every worker ends at once; what waits or runs is answered as
  // cancelled, in the tool's words. A reply still on its way from an ended
  // worker finds it idle and is dropped. -> {done, total} of the batch
  // before the stop.
  stop() {
    const counts = { done: this.done, total: this.total };
    const pending = [...this.queue, ...this.workers.filter((worker) => worker.busy).map((worker) => worker.busy)];
    this.queue = [];
    for (const worker of this.workers) {
      worker.busy = null;
      worker.terminate();
    }
    this.workers = [];
    this.running.clear();
    this.inFlightBytes = 0;
    for (const task of pending) {
      this.done += 1;
      task.resolve({ id: task.job.id, ok: false, result: "Cancelled", message: "the run was stopped (Cancelled)" });
    }
    showProgress(this);
    return counts;
  }
}

const pool = new Pool(Math.max(1, navigator.hardwareConcurrency || 2));

function showProgress(current) {
  const busy = current.done < current.total;
  $("progress").hidden = !busy;
  $("progress-bar").max = Math.max(1, current.total);
  $("progress-bar").value = current.done;
  $("progress-text").textContent = `${current.done} of ${current.total}`;
  if (!busy) {
    current.done = 0;
    current.total = 0;
  }
}

$("stop").addEventListener("click", () => {
  const { done, total } = pool.stop();
  $("status").textContent = `Stopped: ${done} of ${total} done, ${total - done} not done.`;
});

// --- taking files --------------------------------------------------------

const isImage = (name) => /\.(png|bmp)$/i.test(name);
const isSidecar = (name) => /\.cuts\.json$/i.test(name);
const isG00 = (name) => /\.g00$/i.test(name);
const stemOf = (name) => name.replace(/\.(g00|png|bmp)$/i, "");

// Files from a folder count only when they end in .g00 (or are pictures or
// sidecars for the way back), as `convert` takes a folder's files; a file
// dropped or picked by itself is always taken as a source.
function classify(file, path, fromFolder) {
  if (isImage(file.name)) return "image";
  if (isSidecar(file.name)) return "sidecar";
  if (isG00(file.name) || !fromFolder) return "source";
  return null;
}

async function readEntry(entry, prefix, out) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    out.push({ file, path: prefix + file.name, fromFolder: prefix !== "" });
  } else if (entry.isDirectory) {
    const reader = entry.createReader();
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) break;
      for (const child of batch) await readEntry(child, `${prefix}${entry.name}/`, out);
    }
  }
}

async function takeDrop(dataTransfer) {
  const found = [];
  const entries = [...dataTransfer.items].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
  if (entries.length > 0) {
    for (const entry of entries) await readEntry(entry, "", found);
  } else {
    for (const file of dataTransfer.files) found.push({ file, path: file.name, fromFolder: false });
  }
  await take(found);
}

const folderOf = (path) => path.slice(0, path.lastIndexOf("/") + 1);

// The image names a sidecar's parts give.
function namedImages(sidecar) {
  return (Array.isArray(sidecar.parts) ? sidecar.parts : []).map((part) => part && part.image)
    .filter((name) => typeof name === "string" && name !== "");
}

// A sidecar and the images beside it that it names are one set, as `encode`
// takes them; the set's images are not pictures of their own.
async function cutSet({ file, path }, images) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  let sidecar = {};
  try {
    sidecar = JSON.parse(new TextDecoder().decode(bytes));
  } catch {
    // Damaged: the module refuses it with the reason.
  }
  const names = namedImages(sidecar);
  const members = images.filter((image) => folderOf(image.path) === folderOf(path) && names.includes(image.file.name));
  const source = typeof sidecar.source === "string" && sidecar.source !== "" ? sidecar.source :
    `${file.name.replace(/\.cuts\.json$/i, "")}.g00`;
  return { path, bytes, members, name: source };
}

async function take(found) {
  const sources = [];
  const images = [];
  const sidecars = [];
  for (const { file, path, fromFolder } of found) {
    const kind = classify(file, path, fromFolder);
    if (kind === null) continue;
    if (kind === "source") sources.push({ file, path });
    else if (kind === "sidecar") sidecars.push({ file, path });
    else images.push({ file, path });
  }
  const sets = await Promise.all(sidecars.map((sidecar) => cutSet(sidecar, images)));
  const inSets = new Set(sets.flatMap((set) => set.members));
  const pictures = images.filter((image) => !inSets.has(image));
  $("status").textContent = `${sources.length} sources, ${pictures.length} pictures and ${sets.length} cut sets` +
    " for the way back";
  const work = sources.map(({ file, path }) => addSource(file, path));
  await Promise.all(work);
  await Promise.all([...pictures.map(({ file, path }) => addPatch(file, path)), ...sets.map(addCutSet)]);
  updateButtons();
  // Sources that a stop left unread are not damaged: they are counted apart.
  const stopped = state.items.filter((item) => item.stopped).length;
  const failed = state.items.filter((item) => item.reason && !item.stopped).length;
  $("status").textContent = `${state.items.length} sources, ${failed} could not be read` +
    (stopped > 0 ? `, ${stopped} not read: the run was stopped` : "") +
    (state.patches.length > 0 ? `; ${state.patches.length} updated sources` : "");
}

function updateButtons() {
  $("download-all").disabled = !state.items.some((item) => !item.reason);
  $("clear").disabled = state.items.length === 0 && state.patches.length === 0;
  $("patches").hidden = state.patches.length === 0;
}

function sizeText(bytes) {
  return bytes < 1024 ? `${bytes} bytes` : bytes < 1048576 ? `${(bytes / 1024).toFixed(1)} KiB` :
    `${(bytes / 1048576).toFixed(1)} MiB`;
}

const TYPE_NAMES = ["type 0 full-colour", "type 1 paletted", "type 2 composite"];

async function addSource(file, path) {
  const item = { id: state.nextId++, name: file.name, path, size: file.size, bytes: null, reason: "", picture: null };
  state.items.push(item);
  item.tile = makeTile(item);
  if (file.size > MAX_SOURCE_BYTES) {
    item.reason = `the file is too large for this page (${sizeText(file.size)}; at most ${sizeText(MAX_SOURCE_BYTES)})` +
      " (NoMemory)";
    fillTile(item);
    return;
  }
  try {
    item.bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    item.reason = `the source could not be read (ReadFailed): ${error.message}`;
    fillTile(item);
    return;
  }
  const reply = await pool.run({ kind: "decode", bytes: item.bytes.slice() }, item.bytes.length);
  if (reply.ok) {
    item.picture = reply.picture;
  } else {
    item.reason = reply.message;
    item.stopped = reply.result === "Cancelled";
  }
  fillTile(item);
}

function makeTile(item) {
  const tile = document.createElement("figure");
  tile.className = "tile";
  tile.dataset.name = item.path;
  tile.innerHTML = `<div class="thumb checker"></div><div class="name"></div><div class="facts"></div>
    <div class="reason"></div><div class="actions"></div>`;
  tile.querySelector(".name").textContent = item.path;
  tile.querySelector(".facts").textContent = sizeText(item.size);
  $("grid").append(tile);
  return tile;
}

// The picture as the written files show it: all-zero alpha is written
// opaque, so it is shown opaque too.
function shownPixels(picture) {
  const rgba = picture.rgba;
  for (let i = 3; i < rgba.length; i += 4) if (rgba[i] !== 0) return rgba;
  const opaque = rgba.slice();
  for (let i = 3; i < opaque.length; i += 4) opaque[i] = 255;
  return opaque;
}

function pictureCanvas(picture) {
  const canvas = document.createElement("canvas");
  canvas.width = picture.width;
  canvas.height = picture.height;
  canvas.className = "pixels";
  // The picture's own bytes, not a copy: putImageData copies them into the
  // canvas and nothing writes to them.
  const shown = shownPixels(picture);
  const pixels = new ImageData(new Uint8ClampedArray(shown.buffer, shown.byteOffset, shown.length), picture.width,
    picture.height);
  canvas.getContext("2d").putImageData(pixels, 0, 0);
  return canvas;
}

function fillTile(item) {
  const tile = item.tile;
  tile.querySelector(".facts").textContent = item.picture
    ? `${TYPE_NAMES[item.picture.type]}, ${item.picture.width} × ${item.picture.height}, ${sizeText(item.size)}`
    : sizeText(item.size);
  if (item.reason) {
    tile.classList.add("failed");
    tile.querySelector(".reason").textContent = item.reason;
    tile.querySelector(".thumb").classList.remove("checker");
    return;
  }
  const full = pictureCanvas(item.picture);
  const scale = Math.min(1, THUMB / Math.max(item.picture.width, item.picture.height));
  const thumb = document.createElement("canvas");
  thumb.width = Math.max(1, Math.round(item.picture.width * scale));
  thumb.height = Math.max(1, Math.round(item.picture.height * scale));
  const context = thumb.getContext("2d");
  context.imageSmoothingQuality = "high";
  context.drawImage(full, 0, 0, thumb.width, thumb.height);
  const holder = tile.querySelector(".thumb");
  holder.replaceChildren(thumb);
  holder.addEventListener("click", () => openViewer(item));
  const download = document.createElement("button");
  download.textContent = "Download";
  download.addEventListener("click", () => downloadOne(item));
  tile.querySelector(".actions").replaceChildren(download);
}

// --- downloads -----------------------------------------------------------

function settings(view) {
  const cuts = $("cuts").checked;
  return { format: $("format").value, profile: $("profile").value, view: view || (cuts ? "cuts" : "picture") };
}

function save(blob, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

async function convertItem(item, choice) {
  const reply = await pool.run({ kind: "convert", name: item.name, bytes: item.bytes.slice(), settings: choice },
    item.bytes.length);
  if (!reply.ok) throw new Error(reply.message);
  return reply;
}

async function downloadOne(item, view, regions) {
  try {
    const choice = { ...settings(view), regions };
    const { files } = await convertItem(item, choice);
    if (files.length === 1) save(new Blob([files[0].bytes]), files[0].name);
    else save(makeZip(files), `${stemOf(item.name)}.zip`);
  } catch (error) {
    $("status").textContent = `${item.path}: ${error.message}`;
  }
}

// Everything as one ZIP: each source's files under its folder, as
// `convert -r` recreates them.
$("download-all").addEventListener("click", async () => {
  const choice = settings();
  const ready = state.items.filter((item) => !item.reason);
  const files = [];
  const failures = [];
  let stopped = 0;
  await Promise.all(ready.map(async (item) => {
    const reply = await pool.run({ kind: "convert", name: item.name, bytes: item.bytes.slice(), settings: choice },
      item.bytes.length);
    if (reply.ok) {
      const folder = folderOf(item.path);
      for (const file of reply.files) files.push({ name: folder + file.name, bytes: file.bytes });
    } else if (reply.result === "Cancelled") {
      stopped += 1;
    } else {
      failures.push(`${item.path}: ${reply.message}`);
    }
  }));
  // A stopped run makes no ZIP: one with some of the sources would pass
  // for all of them.
  if (stopped > 0) {
    $("status").textContent = `Stopped: ${ready.length - stopped} of ${ready.length} done; no ZIP was made.`;
    return;
  }
  files.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  if (failures.length > 0) $("status").textContent = failures.join("; ");
  if (files.length > 0) save(makeZip(files), "g00kit-converted.zip");
});

$("clear").addEventListener("click", () => {
  pool.stop();
  state.items = [];
  state.patches = [];
  $("grid").replaceChildren();
  $("patch-list").replaceChildren();
  $("status").textContent = "";
  updateButtons();
});

// --- the way back ----------------------------------------------------------

// A line of the way back's list for `entry`, and the function that shows
// its outcome.
function patchLine(entry, path) {
  state.patches.push(entry);
  const line = document.createElement("li");
  line.dataset.name = entry.name;
  $("patch-list").append(line);
  return () => {
    line.textContent = `${entry.name} (from ${path}): ${entry.reason || entry.note || "done"}`;
    line.classList.toggle("failed", entry.reason !== "");
    if (entry.bytes) {
      const button = document.createElement("button");
      button.textContent = "Download";
      button.addEventListener("click", () => save(new Blob([entry.bytes]), entry.name));
      line.append(" ", button);
    }
  };
}

// The original a way back is made like: the readable source of that name.
const originalNamed = (name) => state.items.find((item) => !item.reason && stemOf(item.name) === stemOf(name));

function settle(entry, reply, original) {
  if (reply.ok) {
    entry.bytes = reply.bytes;
    entry.note = original ? reply.note : `${reply.bytes.length} bytes, a new source (no original ${entry.name} beside it)`;
  } else {
    entry.reason = reply.message;
  }
}

async function addPatch(file, path) {
  const entry = { name: `${stemOf(file.name)}.g00`, path, bytes: null, note: "", reason: "" };
  const show = patchLine(entry, path);
  const original = originalNamed(entry.name);
  const image = new Uint8Array(await file.arrayBuffer());
  const reply = await pool.run({ kind: "encode", original: original ? original.bytes.slice() : null, image,
    settings: { fast: false } }, image.length + (original ? original.bytes.length : 0));
  settle(entry, reply, original);
  show();
}

// A cut set: the composite source `encode` makes of the sidecar and its
// images, like the original beside them.
async function addCutSet(set) {
  const entry = { name: set.name, path: set.path, bytes: null, note: "", reason: "" };
  const show = patchLine(entry, set.path);
  const original = originalNamed(entry.name);
  const images = await Promise.all(set.members.map(async ({ file }) =>
    ({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) })));
  const weight = set.bytes.length + images.reduce((sum, image) => sum + image.bytes.length, 0) +
    (original ? original.bytes.length : 0);
  const reply = await pool.run({ kind: "encodeCuts", original: original ? original.bytes.slice() : null,
    sidecar: set.bytes, images, settings: { fast: false } }, weight);
  settle(entry, reply, original);
  show();
}

$("download-patches").addEventListener("click", () => {
  const files = state.patches.filter((entry) => entry.bytes).map((entry) => ({ name: entry.name, bytes: entry.bytes }));
  if (files.length > 0) save(makeZip(files), "g00kit-updated.zip");
});

// --- the viewer ------------------------------------------------------------

const viewer = { item: null, zoom: 1, view: "picture", regions: [] };

async function openViewer(item) {
  viewer.item = item;
  viewer.view = "picture";
  viewer.regions = [];
  $("viewer-title").textContent = `${item.path}: ${TYPE_NAMES[item.picture.type]}, ${item.picture.width} × ${item.picture.height}`;
  $("viewer-views").hidden = item.picture.type !== 2;
  document.querySelector('input[name="view"][value="picture"]').checked = true;
  $("viewer").showModal();
  await showView();
}

function zoomed(element, width, height) {
  // At 100% one pixel of the picture is one pixel of the screen.
  const ratio = window.devicePixelRatio || 1;
  element.style.width = `${(width * viewer.zoom) / ratio}px`;
  element.style.height = `${(height * viewer.zoom) / ratio}px`;
  element.classList.add("pixels", "checker");
  return element;
}

async function showView() {
  const item = viewer.item;
  const pictures = $("viewer-pictures");
  $("viewer-warnings").textContent = "";
  $("viewer-regions").hidden = viewer.view !== "canvas";
  if (viewer.view === "picture") {
    pictures.replaceChildren(zoomed(pictureCanvas(item.picture), item.picture.width, item.picture.height));
    return;
  }
  await g00kit.ready;
  let outcome;
  try {
    outcome = g00kit.convert(item.name, item.bytes, { format: "png", profile: "fast", view: viewer.view,
      regions: viewer.view === "canvas" ? viewer.regions : [] });
  } catch (error) {
    $("viewer-warnings").textContent = error.message;
    pictures.replaceChildren();
    return;
  }
  $("viewer-warnings").textContent = outcome.warnings.join("\n");
  const figures = [];
  for (const file of outcome.files) {
    if (file.name.endsWith(".json")) {
      if (viewer.view === "cuts") fillRegions(JSON.parse(new TextDecoder().decode(file.bytes)));
      continue;
    }
    const figure = document.createElement("figure");
    const image = new Image();
    image.src = URL.createObjectURL(new Blob([file.bytes], { type: "image/png" }));
    await image.decode();
    figure.append(zoomed(image, image.naturalWidth, image.naturalHeight));
    const caption = document.createElement("figcaption");
    caption.textContent = file.name;
    figure.append(caption);
    figures.push(figure);
  }
  pictures.replaceChildren(...figures);
}

// The region choice of the canvas, from the sidecar's region table.
function fillRegions(sidecar) {
  const holder = $("viewer-regions");
  if (holder.dataset.source === viewer.item.path) return;
  holder.dataset.source = viewer.item.path;
  holder.replaceChildren(document.createTextNode("Regions on the canvas:"));
  for (const region of sidecar.regions || []) {
    const label = document.createElement("label");
    const box = document.createElement("input");
    box.type = "checkbox";
    box.value = region.region;
    box.addEventListener("change", () => {
      viewer.regions = [...holder.querySelectorAll("input:checked")].map((input) => Number(input.value));
      showView();
    });
    label.append(box, ` ${region.region}`);
    holder.append(label);
  }
}

for (const button of document.querySelectorAll("[data-zoom]")) {
  button.addEventListener("click", () => {
    viewer.zoom = Number(button.dataset.zoom);
    showView();
  });
}
for (const radio of document.querySelectorAll('input[name="view"]')) {
  radio.addEventListener("change", async () => {
    viewer.view = radio.value;
    if (viewer.view === "canvas" && $("viewer-regions").dataset.source !== viewer.item.path) {
      // The region table comes with the cuts' sidecar.
      const { files } = g00kit.convert(viewer.item.name, viewer.item.bytes, { view: "cuts" });
      const sidecar = files.find((file) => file.name.endsWith(".json"));
      if (sidecar) fillRegions(JSON.parse(new TextDecoder().decode(sidecar.bytes)));
    }
    showView();
  });
}
$("viewer-close").addEventListener("click", () => $("viewer").close());
$("viewer-download").addEventListener("click", () =>
  downloadOne(viewer.item, viewer.view, viewer.view === "canvas" ? viewer.regions : undefined));

// --- drop and pick ---------------------------------------------------------

const drop = $("drop");
for (const name of ["dragenter", "dragover"]) {
  document.addEventListener(name, (event) => {
    event.preventDefault();
    drop.classList.add("over");
  });
}
document.addEventListener("dragleave", () => drop.classList.remove("over"));
document.addEventListener("drop", (event) => {
  event.preventDefault();
  drop.classList.remove("over");
  takeDrop(event.dataTransfer);
});
$("pick-files").addEventListener("change", (event) => {
  take([...event.target.files].map((file) => ({ file, path: file.name, fromFolder: false })));
  event.target.value = "";
});
$("pick-folder").addEventListener("change", (event) => {
  take([...event.target.files].map((file) => ({ file, path: file.webkitRelativePath || file.name, fromFolder: true })));
  event.target.value = "";
});

g00kit.ready.then(() => document.body.classList.add("ready"), (error) => {
  $("status").textContent = `The module could not start: ${error.message}`;
});
