// The page's side of the engine: the Web Worker that runs it, the UCI conversation, one search
// at a time (a new one stops the one running and discards its answer), and a watchdog that
// restarts a worker that has stopped answering.

const HEARTBEAT_MS = 2000;
// A search answers "isready" at once; this long without an answer means the worker is gone.
const SILENCE_LIMIT_MS = 12000;

export function parseInfo(line) {
  const t = line.split(' ');
  const info = {};
  for (let i = 1; i < t.length; ++i) {
    switch (t[i]) {
      case 'depth': case 'seldepth': case 'multipv': case 'nodes': case 'nps': case 'time':
      case 'hashfull':
        info[t[i]] = Number(t[++i]);
        break;
      case 'score':
        info.score = { kind: t[i + 1], value: Number(t[i + 2]) };
        i += 2;
        if (t[i + 1] === 'lowerbound' || t[i + 1] === 'upperbound') info.bound = t[++i];
        break;
      case 'wdl':
        info.wdl = [Number(t[i + 1]), Number(t[i + 2]), Number(t[i + 3])];
        i += 3;
        break;
      case 'pv':
        info.pv = t.slice(i + 1);
        i = t.length;
        break;
      case 'string':
        info.string = t.slice(i + 1).join(' ');
        i = t.length;
        break;
      default:
        break;
    }
  }
  return info;
}

export class Engine {
  // events: ready(name), line(text), info(text) for messages to show, restarted(reason),
  // failed(reason)
  constructor(events) {
    this.events = events;
    this.options = new Map();  // name -> value, sent again after a restart
    this.sent = new Map();     // name -> the value this worker's engine was last given
    this.files = new Map();    // path -> text: the engine's files, given again after a restart
    this.worker = null;
    this.job = null;        // the search running
    this.next = null;       // the search to start when the running one has answered
    this.stopping = false;
    this.ready = false;
    this.name = '';
    this.collector = null;  // lines of a command answered up to readyok (eval)
    this.questions = [];    // commands asked before the engine was ready
    this.lastHeard = 0;
    this.pingSent = 0;
    this.restarts = 0;
    this.uciokAt = null;
    this.start();
    setInterval(() => this.watch(), HEARTBEAT_MS);
  }

  start() {
    this.ready = false;
    this.stopping = false;
    this.pingSent = 0;
    this.lastHeard = performance.now();
    const worker = new Worker('engine-worker.js');
    this.worker = worker;
    this.sent.clear();
    for (const [file, text] of this.files) worker.postMessage({ file, text });
    let partial = '';
    worker.onmessage = (event) => {
      if (worker !== this.worker) return;
      const m = event.data;
      this.lastHeard = performance.now();
      if (m.type === 'output') {
        partial += m.text;
        let nl;
        while ((nl = partial.indexOf('\n')) >= 0) {
          const line = partial.slice(0, nl).replace(/\r$/, '');
          partial = partial.slice(nl + 1);
          this.onLine(line);
        }
      } else if (m.type === 'failed') {
        this.events.failed(m.error);
      } else if (m.type === 'exit') {
        this.restart('the engine ended');
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      if (worker === this.worker) this.restart(`the engine's worker failed (${event.message || 'error'})`);
    };
    this.send('uci');
  }

  restart(reason) {
    if (this.worker) this.worker.terminate();
    this.worker = null;
    ++this.restarts;
    const job = this.job && !this.job.cancelled ? this.job : this.next;
    this.job = null;
    this.next = job || null;  // the search asked for runs again once the new engine is ready
    // A question the old engine did not answer is asked again.
    if (this.collector) this.questions.unshift(this.collector.question);
    this.collector = null;
    this.events.restarted(reason);
    this.start();
  }

  // For the browser test: the worker ends as if the browser had ended it.
  terminateWorker() {
    if (this.worker) this.worker.terminate();
  }

  watch() {
    if (!this.worker) return;
    const now = performance.now();
    if (this.pingSent && now - this.pingSent > SILENCE_LIMIT_MS && now - this.lastHeard > SILENCE_LIMIT_MS) {
      this.restart('the engine stopped answering');
      return;
    }
    if (!this.pingSent && this.ready) {
      this.pingSent = now;
      this.send('isready');
    }
  }

  send(line) {
    if (this.worker) this.worker.postMessage(line + '\n');
  }

  // An option for the engine: sent at once when it is idle, else before the next search (as the
  // engine itself applies options between searches); a value it already has is not sent again.
  setOption(name, value) {
    this.options.set(name, value);
    if (this.ready && !this.job) this.sendOptions();
    else this.optionsPending = true;
  }

  sendOptions() {
    for (const [name, value] of this.options) {
      if (this.sent.get(name) === value) continue;
      this.sent.set(name, value);
      this.send(`setoption name ${name} value ${value}`);
    }
    this.optionsPending = false;
  }

  // A file in the engine's file system (for an option that names it), kept for a restarted one.
  putFile(path, text) {
    this.files.set(path, text);
    if (this.worker) this.worker.postMessage({ file: path, text });
  }

  // Starts a search: lines (position, ...) then the go command; handlers.info(info) for each
  // line of thinking, handlers.done(bestmove, ponder) at the end. A search already running is
  // stopped and its answer dropped.
  search(lines, go, handlers) {
    const job = { lines, go, handlers, cancelled: false };
    if (this.job) {
      this.job.cancelled = true;
      this.next = job;
      this.stopNow();
    } else if (!this.ready) {
      this.next = job;
    } else {
      this.begin(job);
    }
    return job;
  }

  begin(job) {
    if (this.optionsPending) this.sendOptions();
    this.job = job;
    for (const line of job.lines) this.send(line);
    this.send(job.go);
  }

  // Stops the search running; its handlers still get its answer.
  stop() {
    this.next = null;
    this.stopNow();
  }

  // Stops the search and drops its answer.
  cancel() {
    this.next = null;
    if (this.job) this.job.cancelled = true;
    this.stopNow();
  }

  stopNow() {
    if (this.job && !this.stopping) {
      this.stopping = true;
      this.send('stop');
    }
  }

  get busy() {
    return this.job !== null;
  }

  // A command whose answer ends before readyok (eval, d), after the lines given (position):
  // the lines of the answer. An engine still starting (a restarted one) is asked once it is
  // ready and has its options, so that its answer is not mixed with its uciok.
  ask(command, before = []) {
    return new Promise((resolve) => {
      const question = () => {
        if (this.optionsPending) this.sendOptions();
        for (const line of before) this.send(line);
        // A heartbeat's readyok may still be on its way: it comes first.
        this.collector = { lines: [], resolve, readyoks: this.pingSent ? 2 : 1, question };
        this.send(command);
        this.send('isready');
      };
      if (this.ready) question();
      else this.questions.push(question);
    });
  }

  onLine(line) {
    if (this.collector && line !== 'readyok' && !line.startsWith('info ') && !line.startsWith('bestmove')) {
      this.collector.lines.push(line);
      return;
    }
    if (line.startsWith('info ')) {
      if (line.startsWith('info string ')) {
        this.events.info(line.slice(12));
        return;
      }
      if (this.job && !this.job.cancelled && this.job.handlers.info) this.job.handlers.info(parseInfo(line));
    } else if (line.startsWith('bestmove')) {
      const job = this.job;
      this.job = null;
      this.stopping = false;
      const [, best, , ponder] = line.split(' ');
      if (job && !job.cancelled && job.handlers.done) job.handlers.done(best, ponder);
      if (this.next && !this.job) {
        const next = this.next;
        this.next = null;
        this.begin(next);
      }
    } else if (line === 'readyok') {
      this.pingSent = 0;
      if (this.collector && --this.collector.readyoks === 0) {
        const c = this.collector;
        this.collector = null;
        c.resolve(c.lines);
      }
    } else if (line.startsWith('id name ')) {
      this.name = line.slice(8);
    } else if (line === 'uciok') {
      if (this.uciokAt === null) this.uciokAt = performance.now();
      this.ready = true;
      this.sendOptions();
      this.send('isready');
      this.pingSent = performance.now();
      this.events.ready(this.name);
      for (const question of this.questions.splice(0)) question();
      if (this.next && !this.job) {
        const next = this.next;
        this.next = null;
        this.begin(next);
      }
    }
  }
}
