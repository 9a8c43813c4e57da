// The page: a board to play Quelt, analyse a position and review a game, with the engine
// compiled to WebAssembly running in a Web Worker.
import { Chessground } from 'chessground';
import { Chess, normalizeMove } from 'chessops/chess';
import { INITIAL_FEN, makeFen, parseFen } from 'chessops/fen';
import { makeSan, parseSan } from 'chessops/san';
import { parsePgn, startingPosition } from 'chessops/pgn';
import { chessgroundDests } from 'chessops/compat';
import { makeSquare, makeUci, parseSquare, parseUci } from 'chessops/util';
import { Engine } from './engine.js';

const $ = (id) => document.getElementById(id);
const pageOpened = performance.now();

// ---- Strength: the README's scale ----
// Skill Level 0-18 stand for UCI_Elo 700 + 75 per level, 19 for 2100, 20 for full strength.
function levelElo(level) {
  if (level <= 18) return 700 + 75 * level;
  return level === 19 ? 2100 : null;
}
function levelText(level) {
  const elo = levelElo(level);
  return elo === null ? `level 20: full strength (about 2150 Elo)` : `level ${level}: about ${elo} Elo`;
}

// ---- Review thresholds: the drop of the mover's expected score (win 1, draw 1/2) ----
const INACCURACY = 0.05, MISTAKE = 0.1, BLUNDER = 0.2;

// ---- The game: a start position and the moves from it ----
const game = {
  startFen: INITIAL_FEN,
  chess960: false,
  moves: [],     // { move (the rules library's form), san, uci (the engine's form) }
  cursor: 0,     // moves shown on the board (the review steps through them)
};

function setupOf(fen) {
  const setup = parseFen(fen);
  if (setup.isErr) return { error: `not a FEN (${setup.error.message})` };
  const pos = Chess.fromSetup(setup.value);
  if (pos.isErr) return { error: `not a legal position (${pos.error.message})` };
  return { pos: pos.value };
}

function positionAt(ply) {
  const pos = setupOf(game.startFen).pos;
  for (let i = 0; i < ply; ++i) pos.play(game.moves[i].move);
  return pos;
}

const current = () => positionAt(game.cursor);
const fenOf = (pos) => makeFen(pos.toSetup());
const colourName = (c) => (c === 'white' ? 'White' : 'Black');

// The engine writes castling as the king's two-square step, or in Chess960 as the king taking
// its own rook (the rules library's form).
function engineUci(pos, move) {
  const piece = pos.board.get(move.from);
  if (!game.chess960 && piece && piece.role === 'king' && pos.board.get(move.to)?.role === 'rook' &&
      pos.board.get(move.to).color === piece.color) {
    const rank = move.from >> 3;
    const to = (move.to & 7) > (move.from & 7) ? rank * 8 + 6 : rank * 8 + 2;
    return makeSquare(move.from) + makeSquare(to);
  }
  return makeUci(move);
}

function moveFromEngine(pos, text) {
  const parsed = parseUci(text);
  if (!parsed) return null;
  const move = normalizeMove(pos, parsed);
  return pos.isLegal(move) ? move : null;
}

function positionCommand(ply = game.cursor) {
  const moves = game.moves.slice(0, ply).map((m) => m.uci);
  return `position fen ${game.startFen}${moves.length ? ' moves ' + moves.join(' ') : ''}`;
}

// Repetition: the same placement, side, castling and en passant three times.
function repetitions(ply) {
  const key = (pos) => fenOf(pos).split(' ').slice(0, 4).join(' ');
  const pos = setupOf(game.startFen).pos;
  const counts = new Map([[key(pos), 1]]);
  let last = key(pos);
  for (let i = 0; i < ply; ++i) {
    pos.play(game.moves[i].move);
    last = key(pos);
    counts.set(last, (counts.get(last) || 0) + 1);
  }
  return counts.get(last);
}

// The end of the game in the position after ply moves, or null.
function gameEnd(ply = game.moves.length) {
  const pos = positionAt(ply);
  if (pos.isCheckmate()) return `Checkmate: ${colourName(pos.turn === 'white' ? 'black' : 'white')} wins`;
  if (pos.isStalemate()) return 'Stalemate: a draw';
  if (pos.isInsufficientMaterial()) return 'Insufficient material: a draw';
  if (pos.halfmoves >= 100) return 'Fifty moves without a capture or a pawn move: a draw';
  if (repetitions(ply) >= 3) return 'Threefold repetition: a draw';
  return null;
}

// ---- Messages ----
function say(text, kind = 'info') {
  const el = $('message');
  el.textContent = text;
  el.dataset.kind = kind;
  el.hidden = !text;
}

// ---- The board ----
let ground = null;
let orientation = 'white';

function promotionRole() {
  return $('promotion').value;
}

function redraw(shapes) {
  const pos = current();
  const last = game.cursor > 0 ? game.moves[game.cursor - 1].move : null;
  const canMove = boardMovable();
  ground.set({
    fen: fenOf(pos),
    orientation,
    turnColor: pos.turn,
    check: pos.isCheck() ? pos.turn : false,
    lastMove: last ? [makeSquare(last.from), makeSquare(last.to)] : undefined,
    movable: {
      free: false,
      color: canMove ? pos.turn : undefined,
      dests: canMove ? chessgroundDests(pos, { chess960: game.chess960 }) : new Map(),
      showDests: true,
    },
  });
  ground.setAutoShapes(shapes || []);
  $('fen').value = fenOf(pos);
  renderMoves();
  renderClocks();
}

function onBoardMove(orig, dest) {
  const pos = current();
  let move = { from: parseSquare(orig), to: parseSquare(dest) };
  const piece = pos.board.get(move.from);
  if (piece && piece.role === 'pawn' && (dest[1] === '8' || dest[1] === '1')) move.promotion = promotionRole();
  move = normalizeMove(pos, move);
  if (!pos.isLegal(move)) {
    redraw();
    return;
  }
  playerMoved(move);
}

function renderMoves() {
  const list = $('moves');
  list.textContent = '';
  const startPos = setupOf(game.startFen).pos;
  let number = startPos.fullmoves;
  let li = null;
  game.moves.forEach((m, i) => {
    const white = (startPos.turn === 'white') === (i % 2 === 0);
    if (white || !li) {
      li = document.createElement('li');
      li.value = number;
      if (!white) li.append(document.createTextNode('… '));
      list.append(li);
    }
    const span = document.createElement('span');
    span.className = 'move' + (i + 1 === game.cursor ? ' current' : '') + (m.mark ? ' ' + m.mark : '');
    span.textContent = m.san + (m.mark === 'blunder' ? '??' : m.mark === 'mistake' ? '?' : m.mark === 'inaccuracy' ? '?!' : '');
    span.dataset.ply = String(i + 1);
    span.addEventListener('click', () => goToPly(i + 1));
    li.append(span, document.createTextNode(' '));
    if (!white) ++number;
  });
  const cur = list.querySelector('.current');
  if (cur) cur.scrollIntoView({ block: 'nearest' });
}

function addMove(move) {
  const pos = positionAt(game.moves.length);
  const san = makeSan(pos, move);
  game.moves.push({ move, san, uci: engineUci(pos, move) });
  game.cursor = game.moves.length;
}

// ---- Modes ----
let mode = 'play';

function boardMovable() {
  if (mode === 'play') return play.running && !play.over && current().turn === play.human && game.cursor === game.moves.length;
  return true;
}

function showTab(name) {
  for (const b of document.querySelectorAll('nav.tabs button')) b.setAttribute('aria-selected', String(b.dataset.tab === name));
  for (const t of ['play', 'analyse', 'review', 'settings']) $('tab-' + t).hidden = t !== name;
  if (name === 'settings') return;
  if (name !== mode) {
    if (mode === 'analyse') stopAnalysis();
    if (mode === 'review') stopReview();
    if (mode === 'play' && play.running && !play.over) pauseGame();
    mode = name;
    if (mode === 'play' && play.running && !play.over) resumeGame();
    redraw();
  }
}

// ---- Play ----
const play = {
  running: false,
  over: null,
  human: 'white',
  clocks: { white: 0, black: 0 },
  increment: 0,
  moveTime: 0,        // ms per move when the time control is a fixed time
  turnStarted: 0,
  lastScore: null,    // the engine's last score, its own view, centipawns
  thinking: null,
};

const TIME_CONTROLS = {
  '1+0': [60, 0], '3+2': [180, 2], '5+3': [300, 3], '10+5': [600, 5], '15+10': [900, 10],
  'move1': [0, 0, 1000], 'move3': [0, 0, 3000], 'move10': [0, 0, 10000],
};

// A Chess960 start position by its number (0-959).
function chess960Fen(n) {
  const rank = Array(8).fill(null);
  const free = () => rank.map((p, i) => (p ? -1 : i)).filter((i) => i >= 0);
  rank[(n % 4) * 2 + 1] = 'b';
  n = Math.floor(n / 4);
  rank[(n % 4) * 2] = 'b';
  n = Math.floor(n / 4);
  rank[free()[n % 6]] = 'q';
  n = Math.floor(n / 6);
  const knights = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]][n];
  const f = free();
  rank[f[knights[0]]] = 'n';
  rank[f[knights[1]]] = 'n';
  const [a, b, c] = free();
  rank[a] = 'r';
  rank[b] = 'k';
  rank[c] = 'r';
  const black = rank.join('');
  return `${black}/pppppppp/8/8/8/8/PPPPPPPP/${black.toUpperCase()} w KQkq - 0 1`;
}

function newGame() {
  stopAnalysis();
  stopReview();
  engine.cancel();
  const colour = $('colour').value;
  play.human = colour === 'random' ? (Math.random() < 0.5 ? 'white' : 'black') : colour;
  game.chess960 = $('chess960').checked;
  game.startFen = game.chess960 ? chess960Fen(Math.floor(Math.random() * 960)) : INITIAL_FEN;
  game.moves = [];
  game.cursor = 0;
  const [base, inc, moveTime] = TIME_CONTROLS[$('time-control').value];
  play.clocks = { white: base * 1000, black: base * 1000 };
  play.increment = inc * 1000;
  play.moveTime = moveTime || 0;
  play.over = null;
  play.running = true;
  play.lastScore = null;
  orientation = play.human;
  $('result').hidden = true;
  applyStrength();
  engine.setOption('UCI_Chess960', game.chess960 ? 'true' : 'false');
  engine.setOption('MultiPV', '1');
  engine.send('ucinewgame');
  say(`New game${game.chess960 ? ' (Chess960)' : ''}: you play ${colourName(play.human)} against ${levelText(Number($('level').value))}.`);
  play.turnStarted = performance.now();
  redraw();
  if (current().turn !== play.human) engineMove();
}

function applyStrength() {
  engine.setOption('UCI_LimitStrength', 'false');
  engine.setOption('Skill Level', $('level').value);
}

function clockTick() {
  if (mode !== 'play' || !play.running || play.over || play.moveTime) return;
  const now = performance.now();
  const side = current().turn;
  play.clocks[side] -= now - play.turnStarted;
  play.turnStarted = now;
  if (play.clocks[side] <= 0) {
    play.clocks[side] = 0;
    engine.cancel();
    endGame(`${colourName(side)} lost on time: ${colourName(side === 'white' ? 'black' : 'white')} wins`);
  }
  renderClocks();
}

function formatClock(ms) {
  const s = Math.max(0, Math.ceil(ms / 100) / 10);
  const m = Math.floor(s / 60);
  const rest = s - m * 60;
  return s < 20 ? `${m}:${rest.toFixed(1).padStart(4, '0')}` : `${m}:${String(Math.floor(rest)).padStart(2, '0')}`;
}

function renderClocks() {
  const top = orientation === 'white' ? 'black' : 'white';
  const bottom = orientation;
  const text = (side) => {
    const who = mode === 'play' && play.running ? (side === play.human ? 'You' : 'Quelt') : colourName(side);
    if (mode !== 'play' || !play.running) return who;
    return play.moveTime ? `${who} · ${play.moveTime / 1000} s a move` : `${who} · ${formatClock(play.clocks[side])}`;
  };
  $('clock-top').textContent = text(top);
  $('clock-bottom').textContent = text(bottom);
  const turn = current().turn;
  $('clock-top').classList.toggle('running', play.running && !play.over && turn === top);
  $('clock-bottom').classList.toggle('running', play.running && !play.over && turn === bottom);
}

function switchClock(side) {
  if (!play.moveTime) {
    const now = performance.now();
    play.clocks[side] -= now - play.turnStarted;
    play.clocks[side] += play.increment;
    play.turnStarted = now;
  }
}

function endGame(text) {
  play.over = text;
  $('result').textContent = text;
  $('result').hidden = false;
  redraw();
}

function afterMove() {
  const end = gameEnd();
  if (end) {
    endGame(end);
    return true;
  }
  return false;
}

function playerMoved(move) {
  if (mode === 'play') {
    const side = current().turn;
    addMove(move);
    switchClock(side);
    redraw();
    if (!afterMove()) engineMove();
  } else if (mode === 'analyse') {
    game.moves = game.moves.slice(0, game.cursor);
    addMove(move);
    redraw();
    if (analysis.running) startAnalysis();
  } else {
    game.moves = game.moves.slice(0, game.cursor);
    addMove(move);
    review.results = [];
    renderGraph();
    redraw();
  }
}

function engineMove() {
  const pos = current();
  const go = play.moveTime
    ? `go movetime ${play.moveTime}`
    : `go wtime ${Math.round(play.clocks.white)} btime ${Math.round(play.clocks.black)} winc ${play.increment} binc ${play.increment}`;
  $('thinking').textContent = 'Quelt is thinking…';
  play.thinking = engine.search([positionCommand()], go, {
    info: (info) => {
      if (info.score && info.multipv === 1) play.lastScore = info.score.kind === 'mate' ? Math.sign(info.score.value) * 100000 : info.score.value;
    },
    done: (best) => {
      play.thinking = null;
      $('thinking').textContent = '';
      if (mode !== 'play' || play.over || game.cursor !== game.moves.length) return;
      const move = moveFromEngine(pos, best);
      if (!move) {
        say(`The engine answered "${best}", which is not a legal move here.`, 'error');
        return;
      }
      const side = pos.turn;
      addMove(move);
      switchClock(side);
      redraw();
      afterMove();
    },
  });
}

function pauseGame() {
  if (play.thinking) engine.cancel();
  play.thinking = null;
  $('thinking').textContent = '';
  clockTick();
}

function resumeGame() {
  game.cursor = game.moves.length;
  play.turnStarted = performance.now();
  if (current().turn !== play.human) engineMove();
}

function takeback() {
  if (mode === 'play') {
    if (!play.running || game.moves.length === 0) return;
    engine.cancel();
    play.thinking = null;
    $('thinking').textContent = '';
    // Back to the player's turn: the engine's reply and the player's move.
    game.moves.pop();
    while (game.moves.length > 0 && positionAt(game.moves.length).turn !== play.human) game.moves.pop();
    if (positionAt(game.moves.length).turn !== play.human) {
      game.cursor = game.moves.length;
      play.over = null;
      $('result').hidden = true;
      redraw();
      engineMove();
      return;
    }
    game.cursor = game.moves.length;
    play.over = null;
    $('result').hidden = true;
    play.turnStarted = performance.now();
    say('Move taken back.');
    redraw();
  } else {
    if (game.cursor === 0) return;
    game.moves = game.moves.slice(0, game.cursor - 1);
    game.cursor = game.moves.length;
    redraw();
    if (mode === 'analyse' && analysis.running) startAnalysis();
  }
}

function resign() {
  if (mode !== 'play' || !play.running || play.over) return;
  engine.cancel();
  endGame(`You resigned: ${colourName(play.human === 'white' ? 'black' : 'white')} (Quelt) wins`);
}

// Quelt takes a draw when it does not stand better by its last search (half a pawn or less).
function offerDraw() {
  if (mode !== 'play' || !play.running || play.over) return;
  if (play.lastScore !== null && play.lastScore <= 50) {
    engine.cancel();
    endGame('Draw agreed: Quelt accepted your offer');
  } else {
    say(play.lastScore === null ? 'Quelt declines: it has not judged the position yet.' : 'Quelt declines the draw: it thinks it stands better.');
  }
}

// ---- Analysis ----
const analysis = { running: false, lines: [], shown: 0, job: null };

function scoreText(score, turn) {
  // Shown from White's view.
  const sign = turn === 'white' ? 1 : -1;
  if (score.kind === 'mate') {
    const v = score.value * sign;
    return v > 0 ? `#${v}` : `#-${-v}`;
  }
  const v = (score.value * sign) / 100;
  return (v > 0 ? '+' : '') + v.toFixed(2);
}

function pvSan(pos, pv, max = 12) {
  const p = pos.clone();
  const out = [];
  let number = p.fullmoves;
  for (const text of pv.slice(0, max)) {
    const move = moveFromEngine(p, text);
    if (!move) break;
    const san = makeSan(p, move);
    if (p.turn === 'white') out.push(`${number}. ${san}`);
    else out.push(out.length === 0 ? `${number}… ${san}` : san);
    if (p.turn === 'black') ++number;
    p.play(move);
  }
  return out.join(' ');
}

function startAnalysis() {
  const pos = current();
  if (pos.isEnd()) {
    say('The game is over in this position: nothing to analyse.');
    return;
  }
  analysis.running = true;
  analysis.lines = [];
  analysis.started = performance.now();
  const multipv = Number($('multipv').value);
  engine.setOption('UCI_Chess960', game.chess960 ? 'true' : 'false');
  engine.setOption('MultiPV', String(multipv));
  engine.setOption('UCI_ShowWDL', 'true');
  engine.setOption('UCI_LimitStrength', 'false');
  engine.setOption('Skill Level', '20');
  $('analysis-state').textContent = 'analysing…';
  analysis.job = engine.search([positionCommand()], 'go infinite', {
    info: (info) => {
      if (!info.pv || !info.score || info.bound) return;
      analysis.lines[(info.multipv || 1) - 1] = info;
      renderAnalysis(pos);
    },
    done: () => {
      analysis.running = false;
      $('analysis-state').textContent = 'stopped';
    },
  });
}

function stopAnalysis() {
  if (!analysis.running) return;
  engine.stop();
  analysis.running = false;
  $('analysis-state').textContent = 'stopped';
}

function renderAnalysis(pos) {
  const list = $('lines');
  list.textContent = '';
  for (const info of analysis.lines) {
    if (!info) continue;
    const li = document.createElement('li');
    const score = document.createElement('b');
    score.textContent = scoreText(info.score, pos.turn);
    li.append(score, document.createTextNode(' ' + pvSan(pos, info.pv)));
    list.append(li);
  }
  const best = analysis.lines[0];
  if (!best) return;
  $('analysis-depth').textContent = `depth ${best.depth}/${best.seldepth}`;
  $('analysis-nps').textContent = `${Math.round((best.nps || 0) / 1000)} kN/s`;
  $('analysis-score').textContent = scoreText(best.score, pos.turn);
  if (best.wdl) {
    const [w, d, l] = pos.turn === 'white' ? best.wdl : [best.wdl[2], best.wdl[1], best.wdl[0]];
    setWdl($('wdl'), w, d, l);
  }
  const move = moveFromEngine(pos, best.pv[0]);
  if (move) redraw([{ orig: makeSquare(move.from), dest: makeSquare(move.to), brush: 'paleBlue' }]);
}

function setWdl(bar, w, d, l) {
  bar.hidden = false;
  bar.querySelector('.w').style.flexGrow = w;
  bar.querySelector('.d').style.flexGrow = d;
  bar.querySelector('.l').style.flexGrow = l;
  bar.title = `White wins ${(w / 10).toFixed(1)} %, draw ${(d / 10).toFixed(1)} %, Black wins ${(l / 10).toFixed(1)} %`;
  bar.querySelector('.w').textContent = w >= 120 ? `${Math.round(w / 10)}%` : '';
  bar.querySelector('.d').textContent = d >= 120 ? `${Math.round(d / 10)}%` : '';
  bar.querySelector('.l').textContent = l >= 120 ? `${Math.round(l / 10)}%` : '';
}

async function showEval() {
  const wasRunning = analysis.running;
  stopAnalysis();
  engine.cancel();
  const lines = await engine.ask('eval', [positionCommand()]);
  $('eval-table').textContent = lines.join('\n');
  $('eval-table').hidden = false;
  if (wasRunning) startAnalysis();
}

// ---- Review ----
const review = { running: false, results: [], job: null, ply: 0, budget: 500 };

// The expected score of the side to move (win 1, draw 1/2) from the engine's wdl.
const expected = (wdl) => (wdl[0] + wdl[1] / 2) / 1000;

function loadPgn(text) {
  const games = parsePgn(text);
  if (games.length === 0) return 'no game in it';
  const g = games[0];
  const start = startingPosition(g.headers);
  if (start.isErr) return `its start position is not legal (${start.error.message})`;
  let pos = start.value;
  const moves = [];
  const startFen = fenOf(pos);
  let ply = 0;
  for (const node of g.moves.mainline()) {
    const move = parseSan(pos, node.san);
    ++ply;
    if (!move) return `move ${Math.ceil(ply / 2)} "${node.san}" is not legal there`;
    moves.push({ move, san: makeSan(pos, move), uci: null });
    pos.play(move);
  }
  if (moves.length === 0 && !text.includes('[')) return 'no moves in it';
  const variant = (g.headers.get('Variant') || '').toLowerCase();
  game.chess960 = variant.includes('960') || variant.includes('fischer');
  game.startFen = startFen;
  // The engine's forms of the moves, now that the variant is known.
  pos = setupOf(startFen).pos;
  for (const m of moves) {
    m.uci = engineUci(pos, m.move);
    pos.play(m.move);
  }
  game.moves = moves;
  game.cursor = moves.length;
  return null;
}

function startReview() {
  stopAnalysis();
  engine.cancel();
  leaveGame();
  review.results = [];
  review.running = true;
  review.budget = Number($('review-budget').value);
  engine.setOption('UCI_Chess960', game.chess960 ? 'true' : 'false');
  engine.setOption('MultiPV', '1');
  engine.setOption('UCI_ShowWDL', 'true');
  engine.setOption('UCI_LimitStrength', 'false');
  engine.setOption('Skill Level', '20');
  engine.send('ucinewgame');
  for (const m of game.moves) delete m.mark;
  $('review-summary').textContent = '';
  reviewNext(0);
}

function reviewNext(ply) {
  if (!review.running) return;
  $('review-progress').textContent = `analysing position ${ply + 1} of ${game.moves.length + 1}…`;
  const pos = positionAt(ply);
  if (pos.isEnd()) {
    // No search in a final position: its expected score is known.
    const result = pos.isCheckmate() ? { wdl: [0, 0, 1000], score: { kind: 'mate', value: 0 } } : { wdl: [0, 1000, 0], score: { kind: 'cp', value: 0 } };
    review.results[ply] = { ...result, best: null, turn: pos.turn };
    reviewed(ply);
    return;
  }
  let last = null;
  review.job = engine.search([positionCommand(ply)], `go movetime ${review.budget}`, {
    info: (info) => {
      if (info.pv && info.score && !info.bound && (info.multipv || 1) === 1) last = info;
    },
    done: (best) => {
      review.results[ply] = { wdl: last?.wdl || [0, 1000, 0], score: last?.score || { kind: 'cp', value: 0 }, best, turn: pos.turn };
      reviewed(ply);
    },
  });
}

function reviewed(ply) {
  markMove(ply);
  renderGraph();
  if (ply < game.moves.length) reviewNext(ply + 1);
  else {
    review.running = false;
    $('review-progress').textContent = 'review done';
    summarise();
    renderMoves();
  }
}

// The move into position ply, judged by the drop of its mover's expected score.
function markMove(ply) {
  if (ply === 0) return;
  const before = review.results[ply - 1], after = review.results[ply];
  if (!before || !after) return;
  const m = game.moves[ply - 1];
  const drop = expected(before.wdl) - (1 - expected(after.wdl));
  m.drop = drop;
  m.mark = drop >= BLUNDER ? 'blunder' : drop >= MISTAKE ? 'mistake' : drop >= INACCURACY ? 'inaccuracy' : null;
  const pos = positionAt(ply - 1);
  const better = before.best ? moveFromEngine(pos, before.best) : null;
  m.better = better && makeUci(better) !== makeUci(m.move) ? makeSan(pos, better) : null;
}

function summarise() {
  const count = { white: { inaccuracy: 0, mistake: 0, blunder: 0 }, black: { inaccuracy: 0, mistake: 0, blunder: 0 } };
  const list = $('review-list');
  list.textContent = '';
  game.moves.forEach((m, i) => {
    if (!m.mark) return;
    const side = positionAt(i).turn;
    ++count[side][m.mark];
    const li = document.createElement('li');
    const number = Math.floor(i / 2) + 1;
    li.textContent = `${m.mark}: ${colourName(side)}'s ${m.san} (move ${number}) lost ${(m.drop * 100).toFixed(0)} % of the expected score` + (m.better ? `; better ${m.better}` : '');
    li.className = m.mark;
    li.addEventListener('click', () => goToPly(i));
    list.append(li);
  });
  const text = (c) => `${c.inaccuracy} inaccuracies, ${c.mistake} mistakes, ${c.blunder} blunders`;
  $('review-summary').textContent = `White: ${text(count.white)}. Black: ${text(count.black)}.`;
}

function stopReview() {
  if (!review.running) return;
  review.running = false;
  engine.cancel();
  $('review-progress').textContent = 'review stopped';
}

// White's expected score over the game.
function renderGraph() {
  const svg = $('graph');
  const n = game.moves.length;
  const width = 600, height = 120;
  const x = (ply) => (n === 0 ? 0 : (ply / n) * width);
  const y = (e) => height - e * height;
  const points = [];
  review.results.forEach((r, ply) => {
    if (!r) return;
    const e = r.turn === 'white' ? expected(r.wdl) : 1 - expected(r.wdl);
    points.push([x(ply), y(e), ply]);
  });
  let body = `<rect x="0" y="0" width="${width}" height="${height}" class="graph-bg"/>` +
    `<line x1="0" y1="${height / 2}" x2="${width}" y2="${height / 2}" class="graph-mid"/>`;
  if (points.length > 0) {
    const area = `M0,${height} ` + points.map(([px, py]) => `L${px.toFixed(1)},${py.toFixed(1)}`).join(' ') +
      ` L${points[points.length - 1][0].toFixed(1)},${height} Z`;
    body += `<path d="${area}" class="graph-area"/>`;
    for (const [px, py, ply] of points) {
      const m = game.moves[ply - 1];
      if (m && (m.mark === 'mistake' || m.mark === 'blunder')) body += `<circle cx="${px.toFixed(1)}" cy="${py.toFixed(1)}" r="4" class="${m.mark}"/>`;
    }
  }
  if (game.cursor >= 0 && n > 0) body += `<line x1="${x(game.cursor)}" y1="0" x2="${x(game.cursor)}" y2="${height}" class="graph-cursor"/>`;
  svg.innerHTML = body;
  $('graph-points').textContent = String(points.length);
}

// Shows the position after ply moves; where the next move was marked, it is drawn in red and
// the engine's better move in green.
function goToPly(ply) {
  if (mode === 'play' && play.running && !play.over) return;
  game.cursor = Math.max(0, Math.min(ply, game.moves.length));
  renderGraph();
  const next = game.moves[game.cursor];
  const r = review.results[game.cursor];
  let shapes = [];
  $('review-move').textContent = '';
  if (next && next.mark && r && r.best) {
    const pos = current();
    shapes = [{ orig: makeSquare(next.move.from), dest: makeSquare(next.move.to), brush: 'red' }];
    const better = moveFromEngine(pos, r.best);
    if (better && next.better) shapes.push({ orig: makeSquare(better.from), dest: makeSquare(better.to), brush: 'green' });
    $('review-move').textContent = `Next: ${next.san} (${next.mark})` + (next.better ? `; better ${next.better}` : '');
  }
  redraw(shapes);
  if (mode === 'analyse' && analysis.running) startAnalysis();
}

function leaveGame() {
  play.running = false;
  play.over = null;
  $('result').hidden = true;
}

function exportPgn() {
  const start = setupOf(game.startFen).pos;
  const headers = [['Event', 'Quelt in the browser'], ['Site', location.host || 'local'], ['Date', new Date().toISOString().slice(0, 10).replace(/-/g, '.')]];
  if (mode === 'play' || play.running) {
    headers.push(['White', play.human === 'white' ? 'You' : 'Quelt'], ['Black', play.human === 'black' ? 'You' : 'Quelt']);
  }
  const end = play.over || gameEnd();
  let result = '*';
  if (end) result = /White (\(Quelt\) )?wins/.test(end) ? '1-0' : /Black (\(Quelt\) )?wins/.test(end) ? '0-1' : /draw|Draw/.test(end) ? '1/2-1/2' : '*';
  headers.push(['Result', result]);
  if (game.startFen !== INITIAL_FEN) {
    if (game.chess960) headers.push(['Variant', 'Chess960']);
    headers.push(['SetUp', '1'], ['FEN', game.startFen]);
  }
  let text = headers.map(([k, v]) => `[${k} "${v}"]`).join('\n') + '\n\n';
  let number = start.fullmoves;
  let line = '';
  game.moves.forEach((m, i) => {
    const white = (start.turn === 'white') === (i % 2 === 0);
    if (white) line += `${number}. `;
    else if (i === 0) line += `${number}... `;
    line += m.san + ' ';
    if (!white) ++number;
  });
  text += (line + result).replace(/(.{1,78})(\s|$)/g, '$1\n');
  return text;
}

// ---- Settings ----
function applySettings() {
  const threads = Math.max(1, Math.min(Number($('threads').value) || 1, maxThreads()));
  $('threads').value = String(threads);
  engine.setOption('Threads', String(threads));
  const hash = Number($('hash').value);
  engine.setOption('Hash', String(hash));
  hashAsked = hash;
  const tuned = $('coefficients').value === 'tuned';
  say(`Threads ${threads}, Hash ${hash} MB, ${tuned ? 'tuned' : 'built-in'} coefficients.`);
  if (tuned !== coefficients.wanted) chooseCoefficients(tuned);
}

// The evaluation's coefficients: the engine's built-in set, or the tuned set shipped beside the
// page, fetched when first chosen and put into the engine's file system (a restarted engine gets
// it again). The engine takes a new set between searches; a running analysis starts again with
// it. A set that cannot be fetched or loaded is said, and the built-in set stays.
const TUNED_URL = 'quelt-tuned.csv';
const TUNED_PATH = '/quelt-tuned.csv';
const coefficients = { tuned: false, wanted: false, asked: false, text: null };

async function chooseCoefficients(tuned) {
  coefficients.wanted = tuned;
  coefficients.asked = true;
  if (tuned && coefficients.text === null) {
    let text;
    try {
      const response = await fetch(TUNED_URL);
      if (!response.ok) throw new Error(`HTTP ${response.status} ${response.statusText}`.trim());
      text = await response.text();
    } catch (error) {
      if (coefficients.wanted) coefficientsRefused(`${TUNED_URL} could not be fetched: ${error.message}`);
      return;
    }
    if (coefficients.text === null) engine.putFile(TUNED_PATH, text);
    coefficients.text = text;
    if (!coefficients.wanted) return;  // the built-in set was chosen again meanwhile
  }
  coefficients.tuned = tuned;
  engine.setOption('CoefficientFile', tuned ? TUNED_PATH : '');
  if (analysis.running) startAnalysis();
}

function coefficientsRefused(reason) {
  coefficients.asked = false;
  coefficients.tuned = coefficients.wanted = false;
  coefficients.text = null;  // fetched again when next chosen
  $('coefficients').value = 'builtin';
  if (engine.options.has('CoefficientFile')) engine.setOption('CoefficientFile', '');
  say(`The tuned coefficients were not loaded (${reason}): the built-in ones stay in use.`, 'error');
}

// The engine's answer to CoefficientFile: shown when the person asked for the change.
function coefficientsAnswer(text) {
  if (/^coefficients loaded from /.test(text)) {
    if (coefficients.asked) say('Tuned coefficients in use.');
  } else if (text === 'built-in coefficients in use') {
    if (coefficients.asked) say('Built-in coefficients in use.');
  } else if (coefficients.tuned) {
    coefficientsRefused(`the engine says: ${text}`);
    return;
  }
  coefficients.asked = false;
}

const maxThreads = () => Math.max(1, navigator.hardwareConcurrency || 1);
let hashAsked = 64;

// ---- Start ----
let engine = null;

function startEngine() {
  engine = new Engine({
    ready: (name) => {
      $('engine-name').textContent = name;
      $('engine-state').textContent = 'ready';
      if (!window.quelt.uciokMs) {
        window.quelt.uciokMs = Math.round(engine.uciokAt - pageOpened);
        $('timing').textContent = `The engine was ready ${window.quelt.uciokMs} ms after the page opened.`;
      }
    },
    info: (text) => {
      const m = /^Hash: (\d+) MB in use/.exec(text);
      if (text.startsWith('CoefficientFile: ')) {
        coefficientsAnswer(text.slice(17));
      } else if (m && Number(m[1]) < hashAsked) {
        say(`The browser could not give the engine ${hashAsked} MB for its hash table: it plays on with ${m[1]} MB.`, 'warning');
      } else if (!m) {
        say(`Engine: ${text}`);
      }
    },
    restarted: (reason) => {
      $('engine-state').textContent = 'restarting';
      say(`The engine stopped (${reason}) and was restarted; the position and settings were given to it again.`, 'warning');
    },
    failed: (reason) => {
      $('engine-state').textContent = 'failed';
      const memory = /memory|Memory|OOM|allocat/.test(reason);
      say(memory
        ? `The engine could not start: this browser did not give it the memory it needs (${reason}). Close other tabs or choose a smaller Hash.`
        : `The engine could not start: ${reason}`, 'error');
    },
  });
  window.quelt.engine = engine;
  engine.setOption('UCI_ShowWDL', 'true');
  engine.setOption('Hash', $('hash').value);
  hashAsked = Number($('hash').value);
}

function isolationProblem() {
  if (window.crossOriginIsolated && typeof SharedArrayBuffer !== 'undefined') return null;
  return 'The engine needs a cross-origin isolated page (SharedArrayBuffer, for its threads), and this page could not get it. ' +
    'Serve the folder with scripts/serve-web.sh (it sends the two headers), or from a static host over https or on localhost, ' +
    'where the page\'s service worker adds them; a browser without service workers or SharedArrayBuffer cannot run the engine.';
}

function wire() {
  ground = Chessground($('board'), {
    coordinates: true,
    animation: { enabled: true, duration: 150 },
    movable: { free: false, events: { after: onBoardMove } },
    draggable: { enabled: true, showGhost: true },
    selectable: { enabled: true },
    premovable: { enabled: false },
    drawable: { enabled: true },
    highlight: { lastMove: true, check: true },
  });
  // The board's place on the page moves when a message above it appears or goes: its bounds
  // are measured again before every press.
  for (const type of ['mousedown', 'touchstart']) {
    $('board').addEventListener(type, () => ground.state.dom.bounds.clear(), { capture: true, passive: true });
  }
  for (const b of document.querySelectorAll('nav.tabs button')) b.addEventListener('click', () => showTab(b.dataset.tab));
  $('level').addEventListener('input', () => ($('level-elo').textContent = levelText(Number($('level').value))));
  $('level-elo').textContent = levelText(Number($('level').value));
  $('new-game').addEventListener('click', newGame);
  $('takeback').addEventListener('click', takeback);
  $('flip').addEventListener('click', () => {
    orientation = orientation === 'white' ? 'black' : 'white';
    redraw(ground.state.drawable.autoShapes);
  });
  $('resign').addEventListener('click', resign);
  $('draw').addEventListener('click', offerDraw);
  $('analyse-start').addEventListener('click', startAnalysis);
  $('analyse-stop').addEventListener('click', stopAnalysis);
  $('multipv').addEventListener('change', () => analysis.running && startAnalysis());
  $('eval-button').addEventListener('click', showEval);
  $('review-pgn').addEventListener('click', () => {
    const error = loadPgn($('pgn-input').value);
    if (error) {
      say(`The PGN was not read: ${error}. The board stays as it was.`, 'error');
      return;
    }
    say(`PGN read: ${game.moves.length} moves.`);
    redraw();
    startReview();
  });
  $('review-game').addEventListener('click', () => {
    if (game.moves.length === 0) {
      say('No moves to review: play a game or paste a PGN.', 'error');
      return;
    }
    startReview();
  });
  $('review-stop').addEventListener('click', stopReview);
  $('fen-load').addEventListener('click', () => {
    const text = $('fen').value.trim();
    const r = setupOf(text);
    if (r.error) {
      say(`The FEN was not read: ${r.error}. The board stays as it was.`, 'error');
      $('fen').value = fenOf(current());
      return;
    }
    stopAnalysis();
    stopReview();
    engine.cancel();
    leaveGame();
    const castling = text.split(/\s+/)[2] || '-';
    game.chess960 = /[A-Ha-h]/.test(castling.replace(/[KQkq]/g, '')) || $('chess960').checked && castling !== '-';
    game.startFen = fenOf(r.pos);
    game.moves = [];
    game.cursor = 0;
    review.results = [];
    renderGraph();
    say('Position set from the FEN.');
    if (mode === 'play') showTab('analyse');
    redraw();
  });
  $('pgn-export').addEventListener('click', () => {
    $('pgn-output').value = exportPgn();
    $('pgn-output').hidden = false;
  });
  $('settings-apply').addEventListener('click', applySettings);
  $('threads').max = String(maxThreads());
  $('threads-max').textContent = String(maxThreads());
  document.addEventListener('keydown', (e) => {
    if (e.target.tagName === 'INPUT' || e.target.tagName === 'TEXTAREA' || e.target.tagName === 'SELECT') return;
    if (e.key === 'ArrowLeft') goToPly(game.cursor - 1);
    if (e.key === 'ArrowRight') goToPly(game.cursor + 1);
  });
  setInterval(clockTick, 100);
  redraw();
}

window.quelt = { game, play, analysis, review, coefficients, uciokMs: null, fen: () => fenOf(current()) };
window.addEventListener('DOMContentLoaded', () => {
  wire();
  const problem = isolationProblem();
  if (problem) {
    const wait = navigator.serviceWorker && window.isSecureContext;
    $('isolation').textContent = wait ? 'Preparing the page for the engine (its service worker)…' : problem;
    $('isolation').hidden = false;
    // The service worker reloads the page once it controls it; if that does not come, say why.
    setTimeout(() => { $('isolation').textContent = problem; }, wait ? 4000 : 0);
    $('engine-state').textContent = 'not started';
    return;
  }
  startEngine();
});
