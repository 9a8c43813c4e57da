// Runs one of the WebAssembly programs of this folder under node on standard input and output,
// as the native program runs: the arguments, every byte of input in order, the end of input,
// and the exit code pass through.
import { readdirSync, readFileSync, readlinkSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { setFlagsFromString } from 'node:v8';

// The whole module is compiled by the optimising compiler before it starts, as a native program
// is: by default node compiles each function when first called, with the baseline compiler, and
// optimises it later, which left an engine's first searches (a game's first moves at a short
// clock) several times slower than the rest.
setFlagsFromString('--no-wasm-lazy-compilation');
setFlagsFromString('--no-liftoff');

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
    // The machine's folders at their own paths, the working directory and the environment,
    // as a native program has them.
    preRun: [(m) => {
      for (const name of readdirSync('/')) {
        if (name === 'dev' || name === 'proc' || name === 'sys') continue;
        try {
          if (!statSync('/' + name).isDirectory()) continue;
          try { m.FS.mkdir('/' + name); } catch { /* already there */ }
          m.FS.mount(m.NODEFS, { root: '/' + name }, '/' + name);
        } catch { /* not readable: left out */ }
      }
      // A link's target as the machine has it: every folder sits at its own path here, so an
      // absolute target needs no translation (the runtime would make it relative to its mount).
      m.NODEFS.node_ops.readlink = (node) => readlinkSync(m.NODEFS.realPath(node));
      try { m.FS.chdir(process.cwd()); } catch { /* stays at / */ }
      Object.assign(m.ENV, process.env);
    }],
    onOutput: (text) => process.stdout.write(text),
    onError: (text) => process.stderr.write(text),
    onExit: (code) => process.exit(code),
  });
  feed();
}
