#!/usr/bin/env node
// The tool compiled to WebAssembly under node: `quelt-tool-node.mjs bench 8` and the others as
// the native quelt-tool takes them.
import { run } from './node-run.mjs';

await run('quelt-tool');
