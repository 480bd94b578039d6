'use strict';
// The lines a UCI engine may write, and a parser for each of them.

const MOVE = '[a-h][1-8][a-h][1-8][nbrq]?';
const SEARCH_INFO = new RegExp(
  '^info score cp (-?\\d+) depth (\\d+) nodes (\\d+) time (\\d+)' +
    `( upperbound| lowerbound| pv((?: ${MOVE})*))$`,
);
const BESTMOVE = new RegExp(`^bestmove (${MOVE}|0000)(?: ponder (${MOVE}))?$`);

// Returns the parsed line ({kind, ...}) or null when the protocol does not allow it.
function parseEngineLine(line) {
  if (line === 'uciok' || line === 'readyok') return { kind: line };
  if (/^id (name|author) \S.*$/.test(line)) return { kind: 'id' };
  if (/^option name \S.* type (spin|check|button|combo|string)( .*)?$/.test(line)) {
    return { kind: 'option' };
  }
  if (/^info string( .*)?$/.test(line)) return { kind: 'info-string', text: line.slice(12) };
  let m = SEARCH_INFO.exec(line);
  if (m) {
    const info = {
      kind: 'info',
      score: Number(m[1]),
      depth: Number(m[2]),
      nodes: BigInt(m[3]),
      time: Number(m[4]),
      bound: m[5] === ' upperbound' ? 'upper' : m[5] === ' lowerbound' ? 'lower' : 'exact',
      pv: m[6] ? m[6].trim().split(' ') : [],
    };
    if (Math.abs(info.score) > 32767 || info.depth < 1 || info.depth > 127) return null;
    if (info.pv.length > 128) return null;
    return info;
  }
  m = BESTMOVE.exec(line);
  if (m) return { kind: 'bestmove', move: m[1], ponder: m[2] || null };
  return null;
}

// Checks the progress lines of one search; returns a list of complaints (empty when fine).
function checkSearchInfos(infos) {
  const faults = [];
  if (infos.length > 0 && infos[0].depth !== 1) faults.push(`first line has depth ${infos[0].depth}`);
  for (let i = 1; i < infos.length; i++) {
    const a = infos[i - 1];
    const b = infos[i];
    // A bound line is followed by a re-search of the same depth, an exact one by the next depth.
    const want = a.bound === 'exact' ? a.depth + 1 : a.depth;
    if (b.depth !== want) faults.push(`depth ${b.depth} follows a ${a.bound} line of depth ${a.depth}`);
    if (b.nodes < a.nodes) faults.push(`nodes went down from ${a.nodes} to ${b.nodes}`);
    if (b.time < a.time) faults.push(`time went down from ${a.time} to ${b.time}`);
  }
  return faults;
}

module.exports = { parseEngineLine, checkSearchInfos };
