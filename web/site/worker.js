// One worker of the page's batches: its own module instance, one job at a
// time. A job is {id, kind: "decode" | "convert" | "encode" | "encodeCuts",
// ...}; the reply {id, ok, ...} carries the job's outcome or the tool's
// reason. A module
// that ended itself (its memory exhausted beyond what it can refuse) says
// so and takes no further job: the page starts another worker.
importScripts("g00kit-core.js", "g00kit-api.js");
const g00kit = G00kitApi.create(G00kitCore);
let broken = false;

self.onmessage = async ({ data: job }) => {
  try {
    await g00kit.ready;
    if (broken) throw new Error("the module has ended");
    if (job.kind === "decode") {
      const picture = g00kit.decode(job.bytes);
      self.postMessage({ id: job.id, ok: true, picture }, [picture.rgba.buffer]);
    } else if (job.kind === "convert") {
      const outcome = g00kit.convert(job.name, job.bytes, job.settings);
      self.postMessage({ id: job.id, ok: true, ...outcome }, outcome.files.map((file) => file.bytes.buffer));
    } else if (job.kind === "encode") {
      const outcome = g00kit.encode(job.original, job.image, job.settings);
      self.postMessage({ id: job.id, ok: true, ...outcome }, [outcome.bytes.buffer]);
    } else if (job.kind === "encodeCuts") {
      const outcome = g00kit.encodeCuts(job.original, job.sidecar, job.images, job.settings);
      self.postMessage({ id: job.id, ok: true, ...outcome }, [outcome.bytes.buffer]);
    } else {
      throw new Error(`unknown job '${job.kind}'`);
    }
  } catch (error) {
    if (error.name === "G00kitError") {
      self.postMessage({ id: job.id, ok: false, message: error.message, result: error.result });
    } else {
      // The module itself failed (in practice: memory it could not grow).
      broken = true;
      self.postMessage({ id: job.id, ok: false, broken: true, result: "NoMemory",
        message: `memory could not be allocated (NoMemory): the browser gave the page no more (${error.message})` });
    }
  }
};
