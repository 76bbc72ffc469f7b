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

// The bytes that the module makes of a file: one buffer of their whole
// length, filled by the pieces that it hands over.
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
const kUnreadOutput = 5;
const kUnreadError = 6;
const kUnreadPlainWords = 7;
function answer(slot = kBytes) {
  const at = tools._AnswerData(slot);
  return tools.HEAPU8.slice(at, at + tools._AnswerSize(slot));
}
function answerText(slot) {
  const at = tools._AnswerData(slot);
  const size = tools._AnswerSize(slot);
  return size ? asText.decode(tools.HEAPU8.subarray(at, at + size)) : '';
}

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

// What a file that is listed is known by when its sound or memo is saved:
// its size and time, and a digest of its first and last bytes as they were
// listed (the record's fields among them), which are read again then.
const kMarkSize = 4096;
function digest(bytes) {
  let hash = 0x811c9dc5;  // FNV-1a
  for (let i = 0; i < bytes.length; ++i) hash = Math.imul(hash ^ bytes[i], 0x01000193);
  return hash >>> 0;
}
const markSizes = (size) => [Math.min(size, kMarkSize),
                              Math.min(size - Math.min(size, kMarkSize), kMarkSize)];
function markFrom(file, head, tail) {
  const [headSize, tailSize] = markSizes(file.size);
  // A read that comes back short, of a file cut since it was chosen, is no
  // mark of it.
  if (head?.length !== headSize || tail?.length !== tailSize) return null;
  return {size: file.size, lastModified: file.lastModified, headSize, tailSize,
          head: digest(head), tail: digest(tail)};
}
function markOf(file, handle) {
  const [headSize, tailSize] = markSizes(file.size);
  return markFrom(file, readPiece(handle, 0, headSize),
                  readPiece(handle, file.size - tailSize, tailSize));
}

// The first `headSize` and last `tailSize` bytes of `file`, in one read:
// each read costs the browser a round trip, whatever its size.
function endsOf(file, headSize, tailSize) {
  const bytes = new Uint8Array(reader.readAsArrayBuffer(
      new Blob([file.slice(0, headSize), file.slice(file.size - tailSize, file.size)])));
  return [bytes.subarray(0, headSize), bytes.subarray(headSize)];
}

// Whether `file` is still as `mark` has it, read again from the file.
function stillAsListed(file, mark) {
  if (!mark || file.size !== mark.size || file.lastModified !== mark.lastModified) return false;
  const [head, tail] = endsOf(file, mark.headSize, mark.tailSize);
  return head.length === mark.headSize && tail.length === mark.tailSize &&
         digest(head) === mark.head && digest(tail) === mark.tail;
}

// What a card shows of a file beyond cvdinfo's listing, from its JSON:
// whether it is undamaged, damaged or unreadable, and whether its one
// record has a sound, one that our decoder plays (the bell's ADPCM sound
// of a known rate), and a memo.
function factsOf(json, status) {
  const records = json?.database?.records ?? [];
  const fields = records.length === 1 ? records[0].fields ?? [] : [];
  const sound = fields.find((field) => field.id === tools._SoundFieldId());
  return {status: json?.status ?? (status === 0 ? 'undamaged' : 'damaged'),
          sound: Boolean(sound), memo: fields.some((field) => field.id === tools._MemoFieldId()),
          playable: Boolean(sound && json?.bell?.sound?.coding === 'ADPCM' &&
                            json.bell.sound.rate)};
}

// cvdinfo's listing of one file, for people and as JSON, from one walk:
// what the page shows of it, and its mark.
function listOne({file, name, encoding = '', key = null}) {
  return withFiles([{blob: file, key}], (handle) => {
    const status = callTool(tools._ListFile, asArgument(name), handle, file.size, encoding);
    let json = null;
    try {
      json = JSON.parse(answerText(kJson));
    } catch (e) {
      // shown as cvdinfo printed it
    }
    return {status, text: answerText(kOutput) + answerText(kError), ...factsOf(json, status),
            plain: answerText(kPlainWords), mark: markOf(file, handle)};
  });
}

// Small files are read together, as one Blob of several, at most this
// many bytes and files at a time: each read, however small, costs the
// browser a round trip, and a group is listed while the next are read.
const kReadTogether = 1 << 20;
const kFilesTogether = 50;
// The groups being read at once, ahead of the one listed.
const kGroupsAhead = 20;

// The small files of `files` not kept yet, in groups of at most
// kReadTogether bytes.
function readGroups(files) {
  const groups = [];
  let group = [];
  let size = 0;
  for (const file of files) {
    if (file.file.size > kWindow || file.key === null || kept.has(file.key)) continue;
    if (group.length && (size + file.file.size > kReadTogether ||
                         group.length === kFilesTogether)) {
      groups.push(group);
      group = [];
      size = 0;
    }
    group.push(file);
    size += file.file.size;
  }
  if (group.length) groups.push(group);
  return groups;
}

// Reads a group of small files in one read and keeps each; when that read
// fails (one of them changed, say), each is left to be read on its own.
async function readGroup(group) {
  let bytes;
  try {
    bytes = new Uint8Array(await new Blob(group.map(({file}) => file)).arrayBuffer());
  } catch (e) {
    return;
  }
  let at = 0;
  for (const {file, key} of group) {
    keep(key, bytes.subarray(at, at + file.size));
    at += file.size;
  }
}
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

// A sound is copied into the module this much at a time.
const kCopyPiece = 4 << 20;

const ops = {
  encodings() {
    callTool(tools._OfferedEncodings);
    return answerText(kBytes).split('\n').filter((line) => line !== '')
        .map((line) => line.split('\t'))
        .filter(([name]) => encodeText(name, '') !== null)  // unknown here
        .map(([name, label]) => ({name, label}));
  },

  formName({name}) {
    return callTool(tools._FormCvdName, name) ? answerText(kBytes) : null;
  },

  // The bytes of `text` in `encoding`, or null where a character does not
  // fit.
  encode: ({encoding, text}) => encodeText(encoding, text),

  // tunepak's packing: the module makes the bytes before the MMF file's,
  // and the file's own follow them as a slice of it, never read here but
  // for its mark, taken now: the page saves the CVD file only while the
  // MMF file is still as it was when it was packed.
  pack({name, mmf, memo = null, cvdName = '', encoding = 'UTF-8'}) {
    const stored = typeof name === 'string' ? encodeText(encoding, name) : name;
    if (stored === null) throw new Error('the name does not fit ' + encoding);
    try {
      return withFiles([mmf, memo], (mmfHandle, memoHandle) => {
        // The mark's bytes are read first, and serve the module's read of
        // the file's head.
        let mark = null;
        try {
          const [head, tail] = endsOf(mmf, ...markSizes(mmf.size));
          mark = markFrom(mmf, head, tail);
          if (mark) handles.get(mmfHandle).window = {at: 0, bytes: head};
        } catch (e) {
          // told as tunepak tells a file that it cannot read, once packed
        }
        const ended = callTool(tools._PackFiles, stored, mmf.name ?? 'song.mmf', mmfHandle,
                               mmf.size, memo !== null, memoHandle, memo?.size ?? 0,
                               cvdName !== '', cvdName);
        const packed = {output: answerText(kOutput), error: answerText(kError),
                        plain: answerText(kPlainWords)};
        if (ended !== 0 || output === null || outputAt !== output.length) {
          return {cvd: null, ...packed, note: ''};
        }
        if (mark === null) {
          return {cvd: null, output: answerText(kUnreadOutput), error: answerText(kUnreadError),
                  plain: answerText(kUnreadPlainWords), note: ''};
        }
        // Nothing follows the MMF file's field, the record's last.
        const cvd = new Blob([output, mmf.slice(0, mmf.size)]);
        return {cvd, mark, ...packed, note: packed.error};
      });
    } finally {
      output = null;
    }
  },

  list: listOne,

  // Several files listed in one job, told as each is done. The small ones
  // are read a group at a time, the next group's read going on while
  // those read are listed.
  async listMany({files, encoding = ''}) {
    const groups = readGroups(files);
    const results = [];
    const reads = [];
    const readAhead = (upTo) => {
      while (reads.length < Math.min(upTo, groups.length)) reads.push(readGroup(groups[reads.length]));
    };
    let listed = 0;
    const listUpTo = (end) => {
      for (; listed < end; ++listed) {
        results.push(listOne({...files[listed], encoding}));
        progress?.(listed + 1, files.length);
      }
    };
    for (let i = 0; i < groups.length; ++i) {
      readAhead(i + 1 + kGroupsAhead);
      await reads[i];
      // Up to the first file of the next group: those before it are read.
      listUpTo(i + 1 < groups.length ? files.indexOf(groups[i + 1][0]) : files.length);
    }
    listUpTo(files.length);
    return results;
  },

  // The sound (or with `memo` the memo) as cvdinfo's --extract takes it,
  // from the file as it was listed (`mark`): the part of the file itself,
  // read only as it is saved, or why not; and the base of the names it is
  // saved under, as tunepak forms the CVD file's.
  takeOut({file, name, memo = false, mark}) {
    const formed = callTool(tools._FormCvdName, name) ? answerText(kBytes) : null;
    let same;
    try {
      same = stillAsListed(file, mark);
    } catch (e) {
      return {taken: null, changed: 'unreadable', formed};
    }
    if (!same) return {taken: null, changed: 'changed', formed};
    return withFiles([file], (handle) => {
      if (!callTool(tools._TakeOut, asArgument(name), handle, file.size, memo)) {
        return {taken: null, output: answerText(kOutput), error: answerText(kError), formed};
      }
      const [offset, length] = answerText(kBytes).split(' ').map(Number);
      return {taken: file.slice(offset, offset + length), formed};
    });
  },

  // Whether the file is still as it was listed, read again: 'same',
  // 'changed', or 'unreadable' where the browser no longer reads it.
  stillListed({file, mark}) {
    try {
      return stillAsListed(file, mark) ? 'same' : 'changed';
    } catch (e) {
      return 'unreadable';
    }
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
    self.postMessage({id, result, memory: tools.HEAPU8.length});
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
