#!/usr/bin/env node
// The engine compiled to WebAssembly (the page's very module) under node: UCI or xboard on
// standard input and output, as the native program speaks them.
import { run } from './node-run.mjs';

await run('quelt');
