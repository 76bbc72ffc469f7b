// The page's worker: it holds the library's module for the page's life and
// runs each job that the page asks of it (packing, listing, taking out,
// decoding), reading the chosen files a slice at a time, so that the page
// never waits on it and no file is ever held whole.
'use strict';

const utf8 = new TextEncoder();
const asText = new TextDecoder();  // what the programs print, for showing

// ---- The chosen files, read in slices.

// A small read is served from a window read around it, so that the many
// small reads of a CVD file's fields cost one slice of the file.
const kWindow = 1 << 20;
// Files of at most a window are kept whole between jobs, by the page's key
// for them, so that a listing in another encoding reads nothing again; at
// most this much in all.
const kKeptAtMost = 32 << 20;
const kept = new Map();  // key -> bytes
let keptSize = 0;

const reader = new FileReaderSync();
const handles = new Map();  // handle -> {blob, key, window: {at, bytes}}
let lastHandle = 0;
let progress = null;  // the running job's, (done, total) => void

function openFile(blob, key = null) {
  handles.set(++lastHandle, {blob, key, window: null});
  return lastHandle;
}
const closeFile = (handle) => handles.delete(handle);

function slice(blob, at, size) {
  return new Uint8Array(reader.readAsArrayBuffer(blob.slice(at, at + size)));
}

function keep(key, bytes) {
  if (key === null || bytes.length > kWindow) return;
  for (const [oldest, held] of kept) {
    if (keptSize + bytes.length <= kKeptAtMost) break;
    kept.delete(oldest);
    keptSize -= held.length;
  }
  kept.set(key, bytes);
  keptSize += bytes.length;
}

// The `size` bytes of the file `handle` at `offset`, or null when the
// browser cannot read them. The module calls it (page_tools.cc).
function readPiece(handle, offset, size) {
  const file = handles.get(handle);
  if (!file) return null;
  try {
    const whole = file.key !== null ? kept.get(file.key) : undefined;
    if (whole) return whole.subarray(offset, offset + size);
    const {window} = file;
    if (window && offset >= window.at && offset + size <= window.at + window.bytes.length) {
      return window.bytes.subarray(offset - window.at, offset - window.at + size);
    }
    if (size >= kWindow) {
      // Only a large file is read in pieces this large: told as it goes.
      progress?.(offset + size, file.blob.size);
      return slice(file.blob, offset, size);
    }
    const at = file.blob.size <= kWindow ? 0 : offset;
    file.window = {at, bytes: slice(file.blob, at, kWindow)};
    if (at === 0 && file.window.bytes.length === file.blob.size) keep(file.key, file.window.bytes);
    return file.window.bytes.subarray(offset - at, offset - at + size);
  } catch (e) {
    return null;
  }
}

// The file made here: one buffer of its whole length, filled by the pieces
// that the module hands over and then given to the page, which makes the
// Blob, so that no file of the page's is held by a worker that may end.
let output = null;
let outputAt = 0;
function startOutput(length) {
  try {
    output = new Uint8Array(length);
  } catch (e) {
    output = null;
  }
  outputAt = 0;
  return output !== null;
}
function takePiece(piece) {
  if (!output || outputAt + piece.length > output.length) return false;
  output.set(piece, outputAt);
  outputAt += piece.length;
  return true;
}

// The file `blob` from `offset` on, `length` bytes, copied a piece at a
// time into a Blob of its own: what is saved is what was chosen, even if
// the file changes later, and no piece is larger than this.
const kCopyPiece = 4 << 20;
function copyOut(blob, offset, length) {
  let copy = new Blob();
  for (let done = 0; done < length; done += kCopyPiece) {
    copy = new Blob([copy, slice(blob, offset + done, Math.min(kCopyPiece, length - done))]);
    progress?.(done, length);
  }
  return copy;
}

// A file made here, as a job's result holds it until it goes to the page.
class Made {
  constructor(buffer) {
    this.buffer = buffer;
  }
}

// ---- The module.

let tools;
const ready = create_tools({readPiece, startOutput, takePiece}).then((made) => {
  tools = made;
});

// Calls `tool` with `inputs` (strings, taken as UTF-8, bytes, or numbers
// passed as they are), each string or bytes put into the module's memory
// as a pointer and a size, and ending in a zero byte; returns its result.
function callTool(tool, ...inputs) {
  const args = [];
  const taken = [];
  try {
    for (const input of inputs) {
      if (typeof input === 'number' || typeof input === 'boolean') {
        args.push(input);
        continue;
      }
      const bytes = typeof input === 'string' ? utf8.encode(input) : input;
      const at = tools._malloc(bytes.length + 1);
      if (at === 0) throw new Error('no memory for the inputs');
      taken.push(at);
      tools.HEAPU8.set(bytes, at);
      tools.HEAPU8[at + bytes.length] = 0;
      args.push(at, bytes.length);
    }
    return tool(...args);
  } finally {
    taken.forEach((at) => tools._free(at));
  }
}

// The answer's slots, as page_tools.cc keeps them.
const kBytes = 0;
const kOutput = 1;
const kError = 2;
const kPlainWords = 3;
const kJson = 4;
function answer(slot = kBytes) {
  const at = tools._AnswerData(slot);
  return tools.HEAPU8.slice(at, at + tools._AnswerSize(slot));
}
const answerText = (slot) => asText.decode(answer(slot));

// `text` as stored in `encoding`, or null where a character does not fit.
function encodeText(encoding, text) {
  return callTool(tools._EncodeText, encoding, text) ? answer() : null;
}

// Runs `job` on the files `blobs` (null for none), each open as a handle.
function withFiles(blobs, job) {
  const opened = blobs.map((blob) => (blob ? openFile(blob.blob ?? blob, blob.key ?? null) : 0));
  try {
    return job(...opened);
  } finally {
    opened.forEach(closeFile);
  }
}

// A file's name as an argument of cvdinfo, which would take "-x.cvd" for an
// option: "./-x.cvd", as its manual says to type it.
const asArgument = (name) => (name.startsWith('-') ? './' + name : name);

// cvdinfo's listing of one file, for people and as JSON, from one walk.
function listOne({file, name, encoding = '', key = null}) {
  return withFiles([{blob: file, key}], (handle) => {
    const status = callTool(tools._ListFile, asArgument(name), handle, file.size, encoding);
    let json = null;
    try {
      json = JSON.parse(answerText(kJson));
    } catch (e) {
      // shown as cvdinfo printed it
    }
    const listed = {status, text: answerText(kOutput) + answerText(kError), json,
                    plain: answerText(kPlainWords)};
    // The base that the sound and the memo are saved under.
    listed.formed = callTool(tools._FormCvdName, name) ? answerText(kBytes) : null;
    return listed;
  });
}

// How many small files are read at once.
const kReadTogether = 64;

// Where the wave lies of the SMAF sound that is the `length` bytes of
// `file` at `offset`: {rate, offset, length} in the file, or null for none
// that can be played. Only the heads are read.
function waveOf(file, offset, length) {
  let given = Math.min(length, 4096);
  for (;;) {
    const found = callTool(tools._FindSoundWave, slice(file, offset, given), length);
    if (found === 1) break;
    const needed = tools._SoundWaveAt(3);
    if (found === 0 || needed <= given || needed > Math.min(length, kWindow)) return null;
    given = needed;
  }
  const wave = {rate: tools._SoundWaveAt(0), offset: offset + tools._SoundWaveAt(1),
                length: tools._SoundWaveAt(2)};
  return wave.length > 0 ? wave : null;
}

const ops = {
  encodings() {
    callTool(tools._OfferedEncodings);
    return answerText(kBytes).split('\n').filter((line) => line !== '')
        .map((line) => line.split('\t'))
        .filter(([name]) => encodeText(name, '') !== null)  // unknown here
        .map(([name, label]) => ({name, label}));
  },

  fields: () => ({sound: tools._SoundFieldId(), memo: tools._MemoFieldId()}),

  formName({name}) {
    return callTool(tools._FormCvdName, name) ? answerText(kBytes) : null;
  },

  // The bytes of `text` in `encoding`, or null where a character does not
  // fit.
  encode: ({encoding, text}) => encodeText(encoding, text),

  pack({name, mmf, memo = null, cvdName = '', encoding = 'UTF-8'}) {
    const stored = typeof name === 'string' ? encodeText(encoding, name) : name;
    if (stored === null) throw new Error('the name does not fit ' + encoding);
    try {
      const ended = withFiles([mmf, memo], (mmfHandle, memoHandle) => callTool(
          tools._PackFiles, stored, mmf.name ?? 'song.mmf', mmfHandle, mmf.size,
          memo !== null, memoHandle, memo?.size ?? 0, cvdName !== '', cvdName));
      const error = answerText(kError);
      const packed = ended === 0 && output !== null && outputAt === output.length;
      // Given to the page, not copied: the page makes it a Blob.
      return {cvd: packed ? new Made(output.buffer) : null, output: answerText(kOutput), error,
              plain: answerText(kPlainWords), note: ended === 0 ? error : ''};
    } finally {
      output = null;
    }
  },

  list: listOne,

  // Several files listed in one job, told as each is done. The small ones
  // are read first, side by side, as a slice read synchronously one after
  // another costs each its own wait.
  async listMany({files, encoding = ''}) {
    const small = files.filter(({file, key}) => file.size <= kWindow && !kept.has(key));
    for (let at = 0; at < small.length; at += kReadTogether) {
      const some = small.slice(at, at + kReadTogether);
      const read = await Promise.all(some.map(({file}) => file.arrayBuffer().catch(() => null)));
      read.forEach((bytes, i) => bytes && keep(some[i].key, new Uint8Array(bytes)));
    }
    return files.map((file, i) => {
      const listed = listOne({...file, encoding});
      progress?.(i + 1, files.length);
      return listed;
    });
  },

  // The sound (or with `memo` the memo) as cvdinfo's --extract takes it.
  takeOut({file, name, memo = false}) {
    return withFiles([file], (handle) => {
      if (!callTool(tools._TakeOut, asArgument(name), handle, file.size, memo)) {
        return {taken: null, output: answerText(kOutput), error: answerText(kError)};
      }
      const [offset, length] = answerText(kBytes).split(' ').map(Number);
      return {taken: copyOut(file, offset, length), output: '', error: ''};
    });
  },

  // The sound of a CVD file decoded: its rate and 16-bit samples, or null.
  sound({file, name}) {
    return withFiles([file], (handle) => {
      if (!callTool(tools._TakeOut, asArgument(name), handle, file.size, false)) return null;
      const [offset, length] = answerText(kBytes).split(' ').map(Number);
      const at = tools._malloc(length + 1);
      if (at === 0) throw new Error('no memory for the sound');
      try {
        for (let done = 0; done < length; done += kCopyPiece) {
          const piece = slice(file, offset + done, Math.min(kCopyPiece, length - done));
          tools.HEAPU8.set(piece, at + done);
        }
        const rate = tools._DecodeSound(at, length);
        if (rate === 0) return null;
        const bytes = answer();
        return {rate, samples: new Int16Array(bytes.buffer, 0, bytes.length / 2)};
      } finally {
        tools._free(at);
      }
    });
  },

  // A ring made of `samples` (mono, full scale 1) at `rate`, faded in and
  // out over the seconds given: the MMF file's bytes.
  makeRingtone({samples, rate, fadeIn = 0, fadeOut = 0}) {
    const at = tools._malloc(samples.length * 4 + 4);
    if (at === 0) throw new Error('no memory for the samples');
    try {
      new Float32Array(tools.HEAPU8.buffer, at, samples.length).set(samples);
      if (!tools._MakeRingtone(at, samples.length, rate, fadeIn, fadeOut)) {
        throw new Error('no MMF file can be made at ' + rate + ' samples a second');
      }
      return {mmf: answer()};
    } finally {
      tools._free(at);
    }
  },

  ringtoneSize: ({count, rate}) => tools._RingtoneSize(count, rate),

  // The channels of a song at `songRate` kept below the limit of `rate`
  // (low_pass.js), before the browser resamples them.
  bandLimit: (args) => bandLimited(args, (done, total) => progress?.(done, total)),

  // Where the wave of a CVD file's sound lies in the file: {rate, offset,
  // length}, or null for none that can be played.
  soundWave({file, name}) {
    return withFiles([file], (handle) => {
      if (!callTool(tools._TakeOut, asArgument(name), handle, file.size, false)) return null;
      const [offset, length] = answerText(kBytes).split(' ').map(Number);
      return waveOf(file, offset, length);
    });
  },

  // Where the wave of an MMF file lies in it, as soundWave tells it.
  ringtoneWave: ({mmf}) => waveOf(mmf, 0, mmf.size),

  // The `length` bytes of a wave at `offset` decoded, after those before
  // them (`first` for its first piece): their 16-bit samples.
  decodePiece({file, offset, length, first}) {
    if (first) tools._StartSoundDecoding();
    if (!callTool(tools._DecodeSoundPiece, slice(file, offset, length))) {
      throw new Error('no memory for the sound');
    }
    const bytes = answer();
    return new Int16Array(bytes.buffer, 0, bytes.length / 2);
  },

  // Forgets the files kept whole for the keys given, or all.
  forget({keys = null} = {}) {
    for (const key of keys ?? Array.from(kept.keys())) {
      keptSize -= kept.get(key)?.length ?? 0;
      kept.delete(key);
    }
  },
};

// A job: {id, op, args}; answered with {id, result} or {id, error}, and
// {id, progress: {done, total}} meanwhile. Jobs run one at a time, in the
// order they came, even those that wait on a read; the page stops one by
// ending the worker.
async function run({id, op, args}) {
  let lastTold = 0;
  progress = (done, total) => {
    const now = performance.now();
    if (now - lastTold < 50 && done < total) return;
    lastTold = now;
    self.postMessage({id, progress: {done, total}});
  };
  try {
    await ready;
    if (!Object.hasOwn(ops, op)) throw new Error('no such job: ' + op);
    const result = await ops[op](args ?? {});
    // The files made here go to the page as they are, for it to make
    // Blobs of: {key: buffer}.
    const made = {};
    for (const [key, value] of Object.entries(result ?? {})) {
      if (!(value instanceof Made)) continue;
      made[key] = value.buffer;
      result[key] = null;
    }
    self.postMessage({id, result, made, memory: tools.HEAPU8.length},
                     Object.values(made));
  } catch (e) {
    self.postMessage({id, error: String(e?.message ?? e), memory: tools?.HEAPU8.length ?? 0});
  } finally {
    progress = null;
  }
}

let queue = Promise.resolve();
self.onmessage = ({data}) => {
  queue = queue.then(() => run(data));
};
