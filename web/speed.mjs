// Speed of the WebAssembly engine against the native one: the bench positions searched to a
// fixed depth over UCI by the native engine, by the module under node and by the module in
// headless chromium (the page's own worker), in turns on the same processors; nodes per second
// from the engines' own node counts and times. With --threads N chromium also searches with N
// threads, for the speed-up over one. Run it pinned to the processors to use (every engine and
// the browser inherit them):
//   taskset -c 4 node web/speed.mjs --native build/release/quelt-std [--web build/web]
//                      [--rounds 3] [--depth 10] [--threads 4] [--positions 30]
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..');
const require = createRequire(join(here, 'package.json'));
const puppeteer = require('puppeteer-core');

const opt = { web: join(root, 'build', 'web'), rounds: 3, depth: 10, threads: 0, positions: 30 };
for (let i = 2; i < process.argv.length; i += 2) opt[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
if (!opt.native) {
  console.error('usage: node web/speed.mjs --native QUELT-STD [--web DIR] [--rounds N] [--depth D] [--threads N] [--positions N]');
  process.exit(2);
}
const FENS = [...readFileSync(join(root, 'tools', 'bench_positions.inc'), 'utf8').matchAll(/^"([^"]+)",?$/gm)]
  .map((m) => m[1]).slice(0, Number(opt.positions));

// One engine process on standard input and output: each position searched from a new game.
function uciRun(command, args, depth) {
  return new Promise((res) => {
    const p = spawn(command, args, { stdio: ['pipe', 'pipe', 'ignore'] });
    let buffer = '', index = 0, last = null, nodes = 0, ms = 0;
    const next = () => {
      if (index === FENS.length) {
        p.stdin.end('quit\n');
        res({ nodes, ms });
        return;
      }
      p.stdin.write(`ucinewgame\nposition fen ${FENS[index++]}\ngo depth ${depth}\n`);
    };
    p.stdout.on('data', (d) => {
      buffer += d;
      let nl;
      while ((nl = buffer.indexOf('\n')) >= 0) {
        const line = buffer.slice(0, nl);
        buffer = buffer.slice(nl + 1);
        if (/^info depth .* nodes \d+ .*time \d+/.test(line)) last = line;
        if (line === 'uciok') next();
        if (line.startsWith('bestmove')) {
          if (last) {
            nodes += Number(/ nodes (\d+)/.exec(last)[1]);
            ms += Number(/ time (\d+)/.exec(last)[1]);
          }
          last = null;
          next();
        }
      }
    });
    p.stdin.write('uci\nsetoption name Hash value 64\nsetoption name Threads value 1\n');
  });
}

async function freePort() {
  return new Promise((res) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => res(port)); });
  });
}

async function withChromium(fn) {
  const port = await freePort();
  const server = spawn('bash', [join(root, 'scripts', 'serve-web.sh'), '--port', String(port), '--dir', resolve(opt.web)], { stdio: 'ignore' });
  await new Promise((r) => setTimeout(r, 800));
  const profile = mkdtempSync(join(tmpdir(), 'quelt-speed-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  if (process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', args, headless: true, ignoreDefaultArgs: ['--headless=new'] });
  try {
    const page = await browser.newPage();
    await page.goto(`http://localhost:${port}/`, { waitUntil: 'load' });
    await page.waitForFunction(() => window.quelt && window.quelt.uciokMs !== null, { timeout: 60000 });
    return await fn(page);
  } finally {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
    server.kill();
  }
}

async function chromiumRun(page, depth, threads) {
  return page.evaluate(async (fens, d, t) => {
    const engine = window.quelt.engine;
    engine.setOption('Threads', String(t));
    engine.setOption('Hash', '64');
    engine.setOption('MultiPV', '1');
    let nodes = 0, ms = 0;
    for (const fen of fens) {
      engine.send('ucinewgame');
      await new Promise((res) => {
        let last = null;
        engine.search([`position fen ${fen}`], `go depth ${d}`, {
          info: (info) => { if (info.nodes !== undefined && info.time !== undefined && info.pv) last = info; },
          done: () => { if (last) { nodes += last.nodes; ms += last.time; } res(); },
        });
      });
    }
    return { nodes, ms };
  }, FENS, depth, threads);
}

const nps = (r) => (r.ms > 0 ? (r.nodes * 1000) / r.ms : 0);
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
const results = { native: [], node: [], chromium: [] };
await withChromium(async (page) => {
  for (let round = 1; round <= Number(opt.rounds); ++round) {
    const native = await uciRun(resolve(opt.native), [], opt.depth);
    const node = await uciRun('node', [join(resolve(opt.web), 'quelt-node.mjs')], opt.depth);
    const chromium = await chromiumRun(page, opt.depth, 1);
    results.native.push(nps(native));
    results.node.push(nps(node));
    results.chromium.push(nps(chromium));
    console.log(`round ${round}: native ${Math.round(nps(native))} nps (${native.nodes} nodes), node ${Math.round(nps(node))} (${node.nodes}), chromium ${Math.round(nps(chromium))} (${chromium.nodes})`);
  }
  const n = median(results.native);
  console.log(`median over ${opt.rounds} rounds, ${FENS.length} positions to depth ${opt.depth}: native ${Math.round(n)} nps, ` +
    `node ${Math.round(median(results.node))} (${(median(results.node) / n).toFixed(2)} of native), chromium ${Math.round(median(results.chromium))} (${(median(results.chromium) / n).toFixed(2)})`);
  if (Number(opt.threads) > 1) {
    const t = Number(opt.threads);
    const one = [], many = [];
    for (let round = 1; round <= Number(opt.rounds); ++round) {
      const a = await chromiumRun(page, opt.depth, 1);
      const b = await chromiumRun(page, opt.depth, t);
      one.push(nps(a));
      many.push(nps(b));
      console.log(`round ${round}: chromium 1 thread ${Math.round(nps(a))} nps, ${t} threads ${Math.round(nps(b))} nps (${(nps(b) / nps(a)).toFixed(2)}x); time ${a.ms} ms against ${b.ms} ms`);
    }
    console.log(`chromium ${t} threads against 1: ${(median(many) / median(one)).toFixed(2)} times the nodes per second (median of ${opt.rounds})`);
  }
});
