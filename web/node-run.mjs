// Runs one of the WebAssembly programs of this folder under node on standard input and output,
// as the native program runs: the arguments, every byte of input in order, the end of input,
// and the exit code pass through.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);

export async function run(name) {
  const here = new URL('.', import.meta.url);
  const create = require(new URL(`${name}.js`, here).pathname);
  let module = null;
  const waiting = [];  // input bytes the module's queue had no room for yet
  let ended = false;
  const feed = () => {
    if (!module) return;
    while (waiting.length > 0) {
      const chunk = waiting[0];
      let i = chunk.offset;
      while (i < chunk.bytes.length && module._quelt_input_put(chunk.bytes[i])) ++i;
      chunk.offset = i;
      if (i < chunk.bytes.length) break;
      waiting.shift();
    }
    module._quelt_input_publish();
    if (waiting.length > 0) setTimeout(feed, 1);
    else if (ended) module._quelt_input_close();
  };
  process.stdin.on('data', (bytes) => {
    waiting.push({ bytes, offset: 0 });
    if (waiting.length === 1) feed();
  });
  process.stdin.on('end', () => {
    ended = true;
    if (waiting.length === 0 && module) module._quelt_input_close();
  });
  module = await create({
    arguments: process.argv.slice(2),
    thisProgram: name,
    // The module's file is read here: its own loader would fetch it, which node cannot do
    // for a file path.
    wasmBinary: readFileSync(new URL(`${name}.wasm`, here)),
    mainScriptUrlOrBlob: new URL(`${name}.js`, here).pathname,
    onOutput: (text) => process.stdout.write(text),
    onError: (text) => process.stderr.write(text),
    onExit: (code) => process.exit(code),
  });
  feed();
}
