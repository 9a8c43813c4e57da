// The engine's Web Worker: loads the WebAssembly engine (quelt.js, quelt.wasm) and passes the
// page's command lines to its input queue and its output back to the page. The engine's own
// threads are workers this worker starts; it stays free to pass messages while they search.
// A message { file, text } puts a file into the engine's file system (in memory, this worker's:
// the engine's threads read files through it), for an option that names a file.
/* global Quelt, importScripts */
importScripts('quelt.js');

const encoder = new TextEncoder();
const waiting = [];  // input bytes not yet taken by the engine's queue
const files = [];    // files given before the engine was loaded
let engine = null;

function putFiles() {
  while (engine && files.length > 0) {
    const { file, text } = files.shift();
    try {
      engine.FS.writeFile(file, text);
    } catch (error) {
      postMessage({ type: 'error', text: `${file} could not be written: ${error}\n` });
    }
  }
}

function feed() {
  if (!engine) return;
  while (waiting.length > 0) {
    const chunk = waiting[0];
    while (chunk.at < chunk.bytes.length && engine._quelt_input_put(chunk.bytes[chunk.at])) ++chunk.at;
    if (chunk.at < chunk.bytes.length) break;
    waiting.shift();
  }
  engine._quelt_input_publish();
  if (waiting.length > 0) setTimeout(feed, 5);
}

self.onmessage = (event) => {
  if (typeof event.data !== 'string') {
    files.push(event.data);
    putFiles();
    return;
  }
  waiting.push({ bytes: encoder.encode(event.data), at: 0 });
  if (waiting.length === 1) feed();
};

Quelt({
  mainScriptUrlOrBlob: new URL('quelt.js', self.location.href).href,
  onOutput: (text) => postMessage({ type: 'output', text }),
  onError: (text) => postMessage({ type: 'error', text }),
  onExit: (code) => postMessage({ type: 'exit', code }),
  onAbort: (what) => postMessage({ type: 'failed', error: String(what) }),
}).then((module) => {
  engine = module;
  putFiles();
  feed();
}, (error) => postMessage({ type: 'failed', error: String(error && error.message || error) }));
