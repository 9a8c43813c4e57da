// The engine's Web Worker: loads the WebAssembly engine (quelt.js, quelt.wasm) and passes the
// page's command lines to its input queue and its output back to the page. The engine's own
// threads are workers this worker starts; it stays free to pass messages while they search.
/* global Quelt, importScripts */
importScripts('quelt.js');

const encoder = new TextEncoder();
const waiting = [];  // input bytes not yet taken by the engine's queue
let engine = null;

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
  feed();
}, (error) => postMessage({ type: 'failed', error: String(error && error.message || error) }));
