// Bundles the page into a folder (default ../build/web): the page's script and styles with the
// board and rules libraries from node_modules, the engine's worker, the service worker that
// gives static hosts cross-origin isolation, and the HTML. Nothing is fetched at run time.
//   node build-page.mjs [folder]
import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const here = dirname(fileURLToPath(import.meta.url));
const out = resolve(process.argv[2] || join(here, '..', 'build', 'web'));
mkdirSync(out, { recursive: true });
const common = { bundle: true, minify: true, target: ['es2020'], logLevel: 'warning', legalComments: 'eof' };
await esbuild.build({ ...common, entryPoints: [join(here, 'src', 'main.js')], outfile: join(out, 'page.js'), format: 'iife' });
await esbuild.build({ ...common, entryPoints: [join(here, 'src', 'engine-worker.js')], outfile: join(out, 'engine-worker.js'), format: 'iife' });
await esbuild.build({ ...common, entryPoints: [join(here, 'src', 'style.css')], outfile: join(out, 'page.css') });
copyFileSync(join(here, 'src', 'index.html'), join(out, 'index.html'));
copyFileSync(join(here, 'node_modules', 'coi-serviceworker', 'coi-serviceworker.min.js'), join(out, 'coi-serviceworker.js'));
