'use strict';
// One engine process spoken to over its standard input and output, as a chess GUI does.

const { spawn } = require('child_process');
const readline = require('readline');
const { parseEngineLine } = require('./uci_lines');

class Engine {
  // command: the executable; options.shell: run it through "bash -c" (for ulimit prefixes).
  constructor(command, name, options = {}) {
    this.name = name;
    this.faults = [];
    this.allowInfoString = Boolean(options.allowInfoString);
    this.pending = null;
    this.lines = [];
    this.exited = null;
    this.stderr = '';
    this.proc = options.shell
      ? spawn('bash', ['-c', command], { stdio: ['pipe', 'pipe', 'pipe'] })
      : spawn(command, [], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.proc.on('error', (err) => this.fault(`cannot start: ${err.message}`));
    this.proc.stdin.on('error', () => {}); // a dead engine is reported through 'exit'
    this.proc.stderr.on('data', (d) => {
      this.stderr += d.toString('latin1');
    });
    this.exitPromise = new Promise((resolve) => {
      this.proc.on('exit', (code, signal) => {
        this.exited = { code, signal };
        if (this.pending) {
          const p = this.pending;
          this.pending = null;
          clearTimeout(p.timer);
          p.reject(new Error(`engine exited (code ${code}, signal ${signal}) while waiting for ${p.what}`));
        }
        resolve(this.exited);
      });
    });
    const rl = readline.createInterface({ input: this.proc.stdout, crlfDelay: Infinity });
    rl.on('line', (line) => this.onLine(line));
  }

  fault(text) {
    this.faults.push(text);
  }

  onLine(line) {
    const at = process.hrtime.bigint();
    const parsed = parseEngineLine(line);
    if (!parsed) {
      this.fault(`line the protocol does not allow: ${JSON.stringify(line.slice(0, 200))}`);
    } else if (parsed.kind === 'info-string' && !this.allowInfoString) {
      this.fault(`refused legal input: ${line.slice(0, 200)}`);
    }
    const entry = { line, parsed, at };
    this.lines.push(entry);
    if (this.pending && parsed && this.pending.test(parsed)) {
      const p = this.pending;
      this.pending = null;
      clearTimeout(p.timer);
      const got = this.lines;
      this.lines = [];
      p.resolve({ last: entry, lines: got });
    }
  }

  send(text) {
    if (this.exited) throw new Error(`engine already exited (code ${this.exited.code}, signal ${this.exited.signal})`);
    this.proc.stdin.write(text.endsWith('\n') ? text : `${text}\n`);
  }

  // Resolves with the lines up to and including the first whose parse satisfies test.
  waitFor(what, test, timeoutMs) {
    if (this.pending) throw new Error('two waits at once');
    return new Promise((resolve, reject) => {
      if (this.exited) {
        reject(new Error(`engine exited (code ${this.exited.code}, signal ${this.exited.signal}) before ${what}`));
        return;
      }
      const timer = setTimeout(() => {
        this.pending = null;
        const err = new Error(`no ${what} within ${timeoutMs} ms`);
        err.timedOut = true;
        reject(err);
      }, timeoutMs);
      this.pending = { what, test, resolve, reject, timer };
    });
  }

  async handshake(timeoutMs = 10000) {
    this.send('uci');
    await this.waitFor('uciok', (p) => p.kind === 'uciok', timeoutMs);
    await this.ready(timeoutMs);
  }

  async ready(timeoutMs = 10000) {
    this.send('isready');
    return this.waitFor('readyok', (p) => p.kind === 'readyok', timeoutMs);
  }

  // Sends "quit" and checks that the process ends by itself with status 0 and wrote no error text.
  async quit(timeoutMs = 10000) {
    if (!this.exited) {
      this.send('quit');
      this.proc.stdin.end();
      const timer = setTimeout(() => {
        this.fault(`did not end within ${timeoutMs} ms of "quit"`);
        this.proc.kill('SIGKILL');
      }, timeoutMs);
      await this.exitPromise;
      clearTimeout(timer);
    }
    this.checkExit();
  }

  checkExit() {
    const { code, signal } = this.exited || {};
    if (code !== 0) this.fault(`ended with code ${code}, signal ${signal}`);
    if (this.stderr) this.fault(`wrote to standard error: ${JSON.stringify(this.stderr.slice(0, 300))}`);
  }

  kill() {
    if (!this.exited) this.proc.kill('SIGKILL');
  }
}

module.exports = { Engine };
