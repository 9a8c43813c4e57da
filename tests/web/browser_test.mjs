// The page in a real browser (Debian's chromium, headless, driven by puppeteer-core), used as a
// person uses it: a game at a low level played by clicking and dragging pieces (each move legal
// by the rules library) until it ends or 40 moves, one move taken back, analysis started and
// its lines and win/draw/loss bar seen to appear and change, then stopped, a PGN reviewed into
// its graph, a Chess960 game with a castling move, a bad FEN and a bad PGN refused with the board
// kept, and the engine's worker ended and the page carrying on. The tuned coefficients chosen in
// the settings during an analysis: the evaluation becomes the native quelt-tool's with
// package/quelt-tuned.csv, stays so in a restarted engine and goes back to the built-in one; a
// file the page cannot fetch or the engine refuses is said, and the built-in set stays. Once
// served with the isolation headers, once by a plain static server (the service worker's route),
// with Threads 1 and 4. No console error and no failed request; a screenshot of each stage in
// the output folder.
//
//   node browser_test.mjs <build/web> <output folder> <native quelt-tool> [chromium]
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import net from 'node:net';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..', '..');
const require = createRequire(join(root, 'web', 'package.json'));
const puppeteer = require('puppeteer-core');
const chessops = (name) => import(join(root, 'web', 'node_modules', 'chessops', 'dist', 'esm', `${name}.js`));
const { Chess } = await chessops('chess');
const { parseFen } = await chessops('fen');
const { makeSquare } = await chessops('util');

const [webDir, outDir, tool, chromium = '/usr/bin/chromium'] = process.argv.slice(2).map((a, i) => (i < 3 ? resolve(a) : a));
if (!existsSync(chromium)) {
  console.log(`no browser at ${chromium} (bash scripts/install-deps.sh chromium installs it); skipped`);
  process.exit(77);
}
mkdirSync(outDir, { recursive: true });

let passed = 0, failed = 0;
function check(name, ok, detail = '') {
  if (ok) ++passed;
  else {
    ++failed;
    console.log(`FAIL: ${name} ${detail}`);
  }
  return ok;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  return new Promise((res) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
  });
}

async function startServer(withHeaders) {
  const port = await freePort();
  const args = withHeaders
    ? ['bash', [join(root, 'scripts', 'serve-web.sh'), '--port', String(port), '--dir', webDir]]
    : ['python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', webDir]];
  const p = spawn(args[0], args[1], { stdio: ['ignore', 'pipe', 'pipe'] });
  for (let i = 0; i < 100; ++i) {
    const up = await new Promise((res) => {
      const c = net.connect(port, '127.0.0.1', () => { c.end(); res(true); });
      c.on('error', () => res(false));
    });
    if (up) break;
    await sleep(100);
  }
  return { url: `http://localhost:${port}/`, stop: () => p.kill() };
}

async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'quelt-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, ignoreDefaultArgs: ['--headless=new'] });
  return { browser, cleanup: () => rmSync(profile, { recursive: true, force: true }) };
}

// ---- The page as a person sees it ----

async function squareCentre(page, square) {
  const box = await (await page.$('#board cg-board')).boundingBox();
  const orientation = await page.$eval('#board .cg-wrap, #board', (el) => (el.classList.contains('orientation-black') || el.querySelector('.orientation-black') ? 'black' : 'white'));
  const file = square.charCodeAt(0) - 97, rank = Number(square[1]) - 1;
  const col = orientation === 'white' ? file : 7 - file;
  const row = orientation === 'white' ? 7 - rank : rank;
  return { x: box.x + (col + 0.5) * box.width / 8, y: box.y + (row + 0.5) * box.height / 8 };
}

async function clickMove(page, from, to) {
  const a = await squareCentre(page, from), b = await squareCentre(page, to);
  await page.mouse.click(a.x, a.y);
  await sleep(60);
  await page.mouse.click(b.x, b.y);
}

async function dragMove(page, from, to) {
  const a = await squareCentre(page, from), b = await squareCentre(page, to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, { steps: 4 });
  await page.mouse.move(b.x, b.y, { steps: 4 });
  await page.mouse.up();
}

const boardFen = (page) => page.$eval('#fen', (el) => el.value);
const text = (page, sel) => page.$eval(sel, (el) => el.textContent);
const hidden = (page, sel) => page.$eval(sel, (el) => el.hidden);

// The legal moves in the page's position, as the board takes them (castling as the king onto
// its rook).
function legalMoves(fen) {
  const pos = Chess.fromSetup(parseFen(fen).unwrap()).unwrap();
  const out = [];
  for (const [from, dests] of pos.allDests()) {
    for (const to of dests) {
      const piece = pos.board.get(from);
      const promotion = piece.role === 'pawn' && (to >> 3 === 7 || to >> 3 === 0);
      out.push({ from: makeSquare(from), to: makeSquare(to), role: piece.role, castle: piece.role === 'king' && pos.board.get(to)?.role === 'rook' && pos.board.get(to).color === piece.color, promotion });
    }
  }
  return { pos, moves: out };
}

async function waitFor(page, fn, timeout, ...args) {
  return page.waitForFunction(fn, { timeout, polling: 100 }, ...args).then(() => true, () => false);
}

// Waits until it is the player's turn with the board open to moves (or the game is over).
async function playersTurn(page, timeout = 60000) {
  return waitFor(page, () => !document.getElementById('result').hidden ||
    (document.getElementById('thinking').textContent === '' && document.getElementById('fen').value.split(' ')[1] === 'w'), timeout);
}

async function shot(page, name) {
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: join(outDir, `${name}.png`) });
}

async function openPage(browser, url, label, problems) {
  const page = await browser.newPage();
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`failed request: ${r.url()} ${r.failure()?.errorText}`));
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`request ${r.url()}: HTTP ${r.status()}`); });
  await page.setViewport({ width: 1280, height: 1000 });
  const opened = Date.now();
  await page.goto(url, { waitUntil: 'load' });
  // Without the headers the service worker reloads the page once: wait through that.
  let ready = false;
  for (let i = 0; i < 60 && !ready; ++i) {
    try {
      ready = await page.evaluate(() => window.crossOriginIsolated && window.quelt && window.quelt.uciokMs !== null);
    } catch { /* the page is reloading */ }
    if (!ready) await sleep(500);
  }
  check(`${label}: the page is cross-origin isolated and the engine answers uciok`, ready);
  const uciok = ready ? await page.evaluate(() => window.quelt.uciokMs) : null;
  console.log(`  ${label}: uciok ${uciok} ms after the page opened (${Date.now() - opened} ms with the load)`);
  check(`${label}: the engine's name shown`, ready && /^Quelt /.test(await text(page, '#engine-name')));
  return page;
}

async function setThreads(page, wanted) {
  // The page offers no more threads than the machine has processors (2 on a 2-processor one).
  const offered = Number(await page.$eval('#threads', (e) => e.max)) || wanted;
  const threads = Math.min(wanted, offered);
  await page.click('nav.tabs button[data-tab="settings"]');
  await page.click('#threads', { clickCount: 3 });
  await page.keyboard.type(String(threads));
  await page.click('#settings-apply');
  check(`Threads ${threads} applied (of ${wanted} wanted, ${offered} offered)`,
        (await text(page, '#message')).includes(`Threads ${threads}`));
}

async function playGame(page, label) {
  await page.click('nav.tabs button[data-tab="play"]');
  await page.select('#colour', 'white');
  await page.focus('#level');
  await page.keyboard.press('Home');  // the lowest level
  check(`${label}: level 0 shows its Elo`, (await text(page, '#level-elo')).includes('700 Elo'));
  await page.select('#time-control', '5+3');
  const box = await page.$eval('#chess960', (el) => el.checked);
  if (box) await page.click('#chess960');
  await page.click('#new-game');
  let moves = 0;
  for (; moves < 40; ++moves) {
    if (!(await playersTurn(page))) {
      check(`${label}: the engine answers move ${moves}`, false);
      break;
    }
    if (!(await hidden(page, '#result'))) break;
    const fen = await boardFen(page);
    const { moves: legal } = legalMoves(fen);
    const m = legal[Math.floor(Math.random() * legal.length)];
    if (moves % 2 === 0) await clickMove(page, m.from, m.to);
    else await dragMove(page, m.from, m.to);
    const moved = await waitFor(page, (f) => document.getElementById('fen').value !== f, 5000, fen);
    if (!check(`${label}: move ${m.from}${m.to} made on the board`, moved)) break;
  }
  await waitFor(page, () => document.getElementById('thinking').textContent === '' || !document.getElementById('result').hidden, 30000);
  const result = (await hidden(page, '#result')) ? 'no result yet' : await text(page, '#result');
  console.log(`  ${label}: ${moves} moves of the player; ${result}`);
  const listed = await page.$$eval('#moves .move', (els) => els.length);
  check(`${label}: the moves are listed`, listed >= moves);
  await shot(page, `${label}-1-game`);
  // Take back: the player's turn again, with fewer moves.
  await page.click('#takeback');
  await waitFor(page, () => document.getElementById('thinking').textContent === '', 30000);
  const after = await page.$$eval('#moves .move', (els) => els.length);
  check(`${label}: take back removes the last move(s)`, after < listed, `${listed} -> ${after}`);
  check(`${label}: after the takeback it is the player's turn`, (await boardFen(page)).split(' ')[1] === 'w');
  await shot(page, `${label}-2-takeback`);
  await page.click('#resign');
  check(`${label}: resigning ends the game`, (await text(page, '#result')).includes('resigned'));
}

const MIDDLEGAME = 'r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8';

async function analyse(page, label) {
  await page.click('#fen', { clickCount: 3 });
  await page.keyboard.type(MIDDLEGAME);
  await page.click('#fen-load');
  check(`${label}: a FEN sets the position`, (await boardFen(page)) === MIDDLEGAME && (await text(page, '#message')).includes('Position set'));
  await page.click('nav.tabs button[data-tab="analyse"]');
  await page.select('#multipv', '3');
  await page.click('#analyse-start');
  const lines = await waitFor(page, () => document.querySelectorAll('#lines li').length >= 1 && !document.getElementById('wdl').hidden, 30000);
  check(`${label}: analysis shows lines and the win/draw/loss bar`, lines);
  const first = await text(page, '#analysis-depth');
  const updated = await waitFor(page, (d) => document.getElementById('analysis-depth').textContent !== d, 30000, first);
  check(`${label}: the analysis goes deeper`, updated, first);
  const count = await page.$$eval('#lines li', (els) => els.length);
  check(`${label}: three lines in SAN`, count === 3 && /[NBRQK]?[a-h]?[1-8]?x?[a-h][1-8]/.test(await text(page, '#lines li')), String(count));
  check(`${label}: the best move drawn as an arrow`, await waitFor(page, () => document.querySelector('#board svg.cg-shapes g, #board .cg-shapes g') !== null, 5000));
  await shot(page, `${label}-3-analysis`);
  await page.click('#analyse-stop');
  check(`${label}: analysis stops`, await waitFor(page, () => document.getElementById('analysis-state').textContent === 'stopped', 5000));
  await page.click('#eval-button');
  check(`${label}: the evaluation term by term`, await waitFor(page, () => /King safety/.test(document.getElementById('eval-table').textContent), 10000));
}

const PGN = `[Event "A short game"]
[White "A"]
[Black "B"]
[Result "1-0"]

1. e4 e5 2. Nf3 Nc6 3. Bc4 Nd4 4. Nxe5 Qg5 5. Nxf7 Qxg2 6. Rf1 Qxe4+ 7. Be2 Nf3# 0-1`;

async function reviewPgn(page, label) {
  await page.click('nav.tabs button[data-tab="review"]');
  await page.select('#review-budget', '250');
  await page.click('#pgn-input', { clickCount: 3 });
  await page.keyboard.press('Backspace');
  await page.type('#pgn-input', PGN.replace('[Result "1-0"]', '[Result "0-1"]'));
  await page.click('#review-pgn');
  const done = await waitFor(page, () => document.getElementById('review-progress').textContent === 'review done', 60000);
  check(`${label}: the review ends`, done);
  check(`${label}: the graph has a point for every position`, (await text(page, '#graph-points')) === '15');
  const marks = await page.$$eval('#review-list li', (els) => els.map((e) => e.textContent));
  check(`${label}: White's blunders are marked with a better move`, marks.some((m) => /blunder: White's/.test(m) && /better/.test(m)), marks.join(' | '));
  // The first marked move with a better one: a move marked at this short budget may also be the
  // engine's own choice (its loss shows only a move later), and then there is no better move.
  const withBetter = marks.findIndex((m) => /better/.test(m));
  await page.click(`#review-list li:nth-child(${Math.max(withBetter, 0) + 1})`);
  check(`${label}: a marked move shown with the better one`, /^Next: .*better/.test(await text(page, '#review-move')), await text(page, '#review-move'));
  await shot(page, `${label}-4-review`);
  await page.click('#pgn-export');
  check(`${label}: the game exported as PGN`, (await page.$eval('#pgn-output', (e) => e.value.replace(/\s+/g, ' '))).includes('7. Be2 Nf3# 0-1'));
}

async function chess960(page, label) {
  await page.click('nav.tabs button[data-tab="play"]');
  if (!(await page.$eval('#chess960', (el) => el.checked))) await page.click('#chess960');
  await page.focus('#level');
  await page.keyboard.press('Home');
  for (let attempt = 0; attempt < 4; ++attempt) {
    await page.click('#new-game');
    for (let i = 0; i < 30; ++i) {
      if (!(await playersTurn(page))) break;
      if (!(await hidden(page, '#result'))) break;
      const fen = await boardFen(page);
      const { moves } = legalMoves(fen);
      const castle = moves.find((m) => m.castle);
      let m = castle;
      if (!m) {
        // Clear the back rank between the king and its rooks: move those pieces out first.
        const between = moves.filter((x) => x.from[1] === '1' && x.role !== 'king' && x.role !== 'rook' && x.to[1] !== '1' && !x.promotion);
        const pawns = moves.filter((x) => x.role === 'pawn' && !x.promotion);
        const pool = between.length ? between : pawns.length ? pawns : moves;
        m = pool[Math.floor(Math.random() * pool.length)];
      }
      await clickMove(page, m.from, m.to);
      const moved = await waitFor(page, (f) => document.getElementById('fen').value !== f, 5000, fen);
      if (!moved) break;
      if (castle) {
        const after = await boardFen(page);
        const rank1 = after.split(' ')[0].split('/')[7];
        const expand = rank1.replace(/\d/g, (d) => '.'.repeat(Number(d)));
        const side = castle.to > castle.from ? 'king' : 'queen';
        const ok = side === 'king' ? expand[6] === 'K' && expand[5] === 'R' : expand[2] === 'K' && expand[3] === 'R';
        check(`${label}: Chess960 castling on the ${side}'s side from ${fen.split(' ')[0].split('/')[7]} puts king and rook in place`, ok, after);
        await shot(page, `${label}-5-chess960`);
        return;
      }
    }
  }
  check(`${label}: a Chess960 game reached a castling move`, false);
}

async function badInput(page, label) {
  const before = await boardFen(page);
  await page.click('#fen', { clickCount: 3 });
  await page.keyboard.type('rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1');
  await page.click('#fen-load');
  check(`${label}: a bad FEN is refused with a message`, (await text(page, '#message')).includes('FEN was not read') &&
    (await page.$eval('#message', (e) => e.dataset.kind)) === 'error');
  check(`${label}: after a bad FEN the board stays`, (await boardFen(page)) === before);
  await page.click('nav.tabs button[data-tab="review"]');
  await page.click('#pgn-input', { clickCount: 3 });
  await page.keyboard.press('Backspace');
  await page.type('#pgn-input', '1. e4 e5 2. Ke3 Qh4 *');
  await page.click('#review-pgn');
  check(`${label}: a bad PGN is refused with a message naming the move`, /PGN was not read: move 2 "Ke3"/.test(await text(page, '#message')));
  check(`${label}: after a bad PGN the board stays`, (await boardFen(page)) === before);
  await shot(page, `${label}-6-bad-input`);
}

async function workerEnded(page, label) {
  await page.click('nav.tabs button[data-tab="analyse"]');
  await page.evaluate(() => window.quelt.engine.terminateWorker());
  await page.click('#analyse-start');
  const restarted = await waitFor(page, () => /restarted/.test(document.getElementById('message').textContent), 40000);
  check(`${label}: the page notices the ended worker and says it restarted the engine`, restarted);
  const lines = await waitFor(page, () => document.querySelectorAll('#lines li').length >= 1 && /depth [1-9]/.test(document.getElementById('analysis-depth').textContent), 30000);
  check(`${label}: the restarted engine analyses`, lines);
  await shot(page, `${label}-7-restarted`);
  await page.click('#analyse-stop');
}

// White has the bishop pair against a knight and no pawns: the engine's eval of it is the
// native quelt-tool's with the same coefficients (the coefficients test shows it).
const PAWNLESS = 'r3k2r/8/2n5/3q4/8/2NB1B2/8/R2QK2R w KQkq - 0 1';
const TUNED = join(root, 'package', 'quelt-tuned.csv');

function nativeEval(fen, coefficients) {
  const out = execFileSync(tool, ['eval', fen, ...(coefficients ? ['--coefficients', coefficients] : [])], { encoding: 'utf8' });
  return Number(/^eval (-?\d+)$/m.exec(out)[1]);
}

// The evaluation of the board's position as the page's table shows it, in units for the side
// to move.
async function pageEval(page) {
  await page.$eval('#eval-table', (el) => { el.textContent = ''; });
  await page.click('#eval-button');
  const shown = await waitFor(page, () => / units from the side to move/.test(document.getElementById('eval-table').textContent), 15000);
  if (!shown) return null;
  return Number(/(-?\d+) units from the side to move/.exec(await text(page, '#eval-table'))[1]);
}

async function chooseCoefficients(page, value) {
  await page.click('nav.tabs button[data-tab="settings"]');
  await page.select('#coefficients', value);
  await page.click('#settings-apply');
}

// The page's fetch of the tuned file answered by the test: a missing file, or a file that is
// not a vector; null for the network again.
async function fakeTunedFile(page, answer) {
  await page.evaluate((a) => {
    if (!window.realFetch) window.realFetch = window.fetch;
    window.fetch = a === null ? window.realFetch : (url, ...rest) => (String(url).endsWith('quelt-tuned.csv')
      ? Promise.resolve(new Response(a.body, { status: a.status, statusText: a.statusText }))
      : window.realFetch(url, ...rest));
  }, answer);
}

async function tunedCoefficients(page, label) {
  const builtin = nativeEval(PAWNLESS), tuned = nativeEval(PAWNLESS, TUNED);
  check(`${label}: the tuned vector changes the native eval`, builtin !== tuned, `${builtin} ${tuned}`);
  await page.click('#fen', { clickCount: 3 });
  await page.keyboard.type(PAWNLESS);
  await page.click('#fen-load');
  await page.click('nav.tabs button[data-tab="analyse"]');
  let got = await pageEval(page);
  check(`${label}: the built-in eval is the native one`, got === builtin, `${got} ${builtin}`);
  // Refused: a file the page cannot fetch, then one the engine does not take.
  const refusals = [
    ['a missing file', { status: 404, statusText: 'Not Found', body: '' }, /not loaded \(quelt-tuned\.csv could not be fetched: HTTP 404/],
    ['a file that is no vector', { status: 200, statusText: 'OK', body: '0,1\n' }, /not loaded \(the engine says: \/quelt-tuned\.csv has 1 lines, 1047 expected\)/],
  ];
  for (const [what, answer, message] of refusals) {
    await fakeTunedFile(page, answer);
    await chooseCoefficients(page, 'tuned');
    const said = await waitFor(page, (m) => new RegExp(m).test(document.getElementById('message').textContent) &&
      document.getElementById('message').dataset.kind === 'error', 15000, message.source);
    check(`${label}: ${what}: the page says the tuned set was not loaded`, said, await text(page, '#message'));
    check(`${label}: ${what}: the choice is back at built-in`, (await page.$eval('#coefficients', (e) => e.value)) === 'builtin');
    await page.click('nav.tabs button[data-tab="analyse"]');
    got = await pageEval(page);
    check(`${label}: ${what}: the built-in eval stays`, got === builtin, `${got} ${builtin}`);
  }
  await fakeTunedFile(page, null);
  // Chosen during an analysis: the analysis starts again with it.
  await page.click('#analyse-start');
  check(`${label}: analysis of the pawnless position`, await waitFor(page, () => document.querySelectorAll('#lines li').length >= 1, 30000));
  const started = await page.evaluate(() => window.quelt.analysis.started);
  await chooseCoefficients(page, 'tuned');
  check(`${label}: the page says the tuned set is in use`, await waitFor(page, () => document.getElementById('message').textContent === 'Tuned coefficients in use.', 15000), await text(page, '#message'));
  await page.click('nav.tabs button[data-tab="analyse"]');
  check(`${label}: the analysis starts again with the tuned set`, await waitFor(page, (t) => window.quelt.analysis.running &&
    window.quelt.analysis.started !== t && document.querySelectorAll('#lines li').length >= 1, 30000, started));
  got = await pageEval(page);
  check(`${label}: the eval with the tuned set is the native one's with package/quelt-tuned.csv`, got === tuned, `${got} ${tuned} (built-in ${builtin})`);
  await shot(page, `${label}-3b-tuned`);
  // A restarted engine gets the file and the choice again; the evaluation asked as soon as the
  // page says it restarts the engine is the restarted engine's, once it has its options.
  await page.evaluate(() => window.quelt.engine.terminateWorker());
  await page.click('#analyse-start');
  check(`${label}: the page restarts the engine`, await waitFor(page, () => /restarted/.test(document.getElementById('message').textContent), 60000), await text(page, '#message'));
  got = await pageEval(page);
  check(`${label}: the restarted engine evaluates with the tuned set`, got === tuned, `${got} ${tuned}`);
  check(`${label}: the restarted engine is ready`, (await text(page, '#engine-state')) === 'ready');
  await chooseCoefficients(page, 'builtin');
  check(`${label}: the page says the built-in set is in use`, await waitFor(page, () => document.getElementById('message').textContent === 'Built-in coefficients in use.', 15000), await text(page, '#message'));
  await page.click('nav.tabs button[data-tab="analyse"]');
  got = await pageEval(page);
  check(`${label}: built-in again`, got === builtin, `${got} ${builtin}`);
}

async function run(withHeaders, threads) {
  const label = `${withHeaders ? 'headers' : 'static'}-threads${threads}`;
  const server = await startServer(withHeaders);
  const { browser, cleanup } = await launch();
  const problems = [];
  try {
    const page = await openPage(browser, server.url, label, problems);
    await setThreads(page, threads);
    await playGame(page, label);
    await analyse(page, label);
    await tunedCoefficients(page, label);
    await reviewPgn(page, label);
    await chess960(page, label);
    await badInput(page, label);
    await workerEnded(page, label);
    if (withHeaders && threads === 1) {
      // A phone opening the page: its narrow screen.
      const phone = await browser.newPage();
      phone.on('console', (m) => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
      phone.on('requestfailed', (r) => problems.push(`failed request: ${r.url()} ${r.failure()?.errorText}`));
      await phone.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
      await phone.goto(server.url, { waitUntil: 'load' });
      await waitFor(phone, () => window.quelt && window.quelt.uciokMs !== null, 30000);
      await phone.click('nav.tabs button[data-tab="analyse"]');
      await phone.click('#analyse-start');
      await waitFor(phone, () => document.querySelectorAll('#lines li').length >= 3, 20000);
      await sleep(1500);
      const width = await phone.evaluate(() => document.documentElement.scrollWidth);
      check(`${label}: on a phone nothing is wider than its screen`, width <= 390, String(width));
      await phone.screenshot({ path: join(outDir, `${label}-8-phone.png`), fullPage: true });
      await phone.click('#analyse-stop');
    }
  } catch (e) {
    check(`${label}: the run ends without an exception`, false, e.stack);
  } finally {
    await browser.close();
    cleanup();
    server.stop();
  }
  check(`${label}: no console error and no failed request`, problems.length === 0, problems.join('\n'));
}

const runs = [[true, 1], [false, 4]];
if (process.env.QUELT_BROWSER_ALL) runs.push([true, 4], [false, 1]);
for (const [withHeaders, threads] of runs) await run(withHeaders, threads);
console.log(`${passed} passed, ${failed} failed (screenshots in ${outDir})`);
process.exit(failed ? 1 : 0);
