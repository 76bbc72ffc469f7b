// The page's side: it asks its worker (tools_worker.js), which holds the
// library's module, to pack, list and take out, and shows what the programs
// would print, their status and the files they would write. Chosen files
// stay the browser's: the worker reads them a slice at a time.
'use strict';

const utf8 = new TextEncoder();

// ---- The worker, made once from the page's own source, and made again
// when a job is stopped (or once it has grown large, to give its memory
// back).

// A worker that holds more memory than this after its jobs is made anew.
const kRenewAbove = 64 << 20;

let workerUrl = null;
let worker = null;
const jobs = new Map();  // id -> {message, resolve, reject, onProgress}
let lastJob = 0;
// Settles once the files that the worker made so far are whole.
let madeWhole = Promise.resolve();

function abortError() {
  return new DOMException('The work was stopped.', 'AbortError');
}

// Settles once each Blob of a job's result can be read to its end.
function made(result) {
  const blobs = Object.values(result ?? {}).filter((value) => value instanceof Blob);
  return Promise.all(blobs.map((blob) => blob.slice(-1).arrayBuffer().catch(() => null)));
}

function startWorker() {
  workerUrl ??= URL.createObjectURL(new Blob([$('worker-source').textContent],
                                             {type: 'text/javascript'}));
  const started = new Worker(workerUrl);
  started.onmessage = ({data}) => {
    if (started !== worker) return;
    const job = jobs.get(data.id);
    if (!job) return;
    if (data.progress) {
      job.onProgress?.(data.progress);
      return;
    }
    jobs.delete(data.id);
    // No worker is ended before the files that it made are whole in the
    // browser's store: one still being handed over would be lost with it.
    const whole = made(data.result);
    madeWhole = Promise.all([madeWhole, whole]);
    if ('error' in data) {
      job.reject(new Error(data.error));
    } else {
      job.resolve(whole.then(() => data.result));
    }
    if (data.memory > kRenewAbove) {
      whole.then(() => {
        if (started === worker && jobs.size === 0) renewWorker();
      });
    }
  };
  started.onerror = (event) => {
    event.preventDefault();
    if (started !== worker) return;
    // One that cannot start fails what waits on it; the next job tries
    // again.
    const failed = Array.from(jobs.values());
    jobs.clear();
    worker.terminate();
    worker = null;
    for (const job of failed) job.reject(new Error(event.message || 'the worker failed'));
  };
  return started;
}

// Ends the worker, whatever it is doing, and gives the jobs still waiting
// to a new one.
function renewWorker() {
  const old = worker;
  madeWhole.then(() => old?.terminate());
  worker = startWorker();
  for (const job of jobs.values()) worker.postMessage(job.message);
}

// Runs the worker's `op` on `args`; resolves to its result, or rejects
// with its error, or with an AbortError once `signal` aborts (the job is
// then ended where it is). `onProgress` is told {done, total} meanwhile.
function callWorker(op, args = {}, {onProgress = null, signal = null} = {}) {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(abortError());
      return;
    }
    worker ??= startWorker();
    const id = ++lastJob;
    const message = {id, op, args};
    jobs.set(id, {message, resolve, reject, onProgress});
    signal?.addEventListener('abort', () => {
      if (!jobs.delete(id)) return;
      renewWorker();
      reject(abortError());
    }, {once: true});
    worker.postMessage(message);
  });
}

// For those who check the page: how many jobs wait on the worker.
window.tunepakJobs = () => jobs.size;

// ---- What the page shows.

const $ = (id) => document.getElementById(id);

function element(tag, attributes = {}, ...children) {
  const made = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (key === 'class') made.className = value;
    else made.setAttribute(key, value);
  }
  made.append(...children);
  return made;
}

// A name as shown: its controls, those that reorder text among them,
// written out ("\u202E"), so that a name cannot disguise itself.
const kControls = /[\p{Cc}\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/gu;
const shownName = (name) => name.replace(
    kControls, (c) => '\\u' + c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0'));
// And kept apart from the text around it, whatever its direction.
const nameOf = (name) => element('bdi', {}, shownName(name));

// Browsers save no file under a name of much more than 240 bytes.
const kLongestSavedName = 240;
const savable = (name) => utf8.encode(name).length <= kLongestSavedName;

// A link that saves `data` (a Blob, or bytes) as `name`.
function saveLink(data, name, label = null) {
  const link = element('a', {class: 'save', download: name}, ...(label ? [label]
                       : ['Save ', nameOf(name)]));
  link.href = URL.createObjectURL(data instanceof Blob ? data : new Blob([data]));
  return link;
}

// Lets the files that `container`'s links save go, as they are removed:
// a link's file is held for as long as its address stands.
function letLinksGo(container) {
  for (const link of container.querySelectorAll('a.save')) URL.revokeObjectURL(link.href);
}

// The program's messages as it printed them.
function printed(text) {
  return element('pre', {class: 'printed'}, text.replace(/^\n+/, ''));
}

// A job's progress and its Stop button, shown while `run` goes; `run`
// gets the signal that Stop aborts.
async function withProgress(shown, stop, words, run) {
  const controller = new AbortController();
  shown.textContent = words;
  shown.hidden = false;
  stop.hidden = false;
  const onStop = () => controller.abort();
  stop.addEventListener('click', onStop);
  try {
    return await run(controller.signal, (text) => {
      shown.textContent = text;
    }, controller);
  } finally {
    stop.removeEventListener('click', onStop);
    shown.hidden = true;
    stop.hidden = true;
  }
}

const percent = ({done, total}) => (total ? Math.floor((100 * done) / total) + '%' : '');

// ---- Packing.

const pack = {mmf: null, memo: null};  // the chosen files

// Any change of the inputs counts: a result belongs to those it was packed
// from, and goes, as a packing still going does.
let inputs = 0;
let packing = null;  // the AbortController of the packing going
function inputsChanged() {
  ++inputs;
  packing?.abort();
  clearPackResult();
  showEncodingNote();
  showFormedName();
}

function describeMmf(files) {
  const shown = $('mmf-chosen');
  const file = files[0];
  shown.replaceChildren(nameOf(file.name), ', ' + file.size + ' bytes');
  if (files.length > 1) {
    shown.append('. Only the first of the ' + files.length + ' files dropped was taken: ' +
                 'drop one MMF file at a time.');
  }
}

let formings = 0;
async function showFormedName() {
  const forming = ++formings;
  const typed = $('cvd-name').value;
  const source = typed !== '' ? typed : pack.mmf?.name;
  const shown = $('cvd-name-formed');
  if (!source) {
    shown.textContent = 'Formed from the MMF file\'s name, as song.mmf gives song.cvd.';
    return;
  }
  const formed = await callWorker('formName', {name: source});
  if (forming !== formings) return;
  if (formed === null) {
    shown.textContent = 'No CVD file\'s name can be formed of that name.';
  } else {
    shown.replaceChildren('To be saved as ', nameOf(formed));
  }
}

// The code page that a phone reads a name like `name` in, for the note on
// a name stored in UTF-8.
function suggestedEncoding(name) {
  if (/[\u3040-\u30FF\u31F0-\u31FF\uFF66-\uFF9F]/.test(name)) return 'Shift_JIS (CP932)';
  if (/[\u1100-\u11FF\u3130-\u318F\uAC00-\uD7AF]/.test(name)) return 'EUC-KR (CP949)';
  if (/\p{Script=Han}/u.test(name)) {
    return 'Shift_JIS (CP932) for a Japanese phone, or GBK (CP936) for a Chinese one';
  }
  return 'the code page of your phone';
}

// A name beyond ASCII stored in UTF-8 packs, but most phones show it as
// other characters.
function encodingNote() {
  const name = $('bell-name').value;
  if ($('store-encoding').value !== 'UTF-8' || !/[^\x00-\x7F]/.test(name)) return '';
  return 'Most phones read a bell\'s name in their own code page, not in UTF-8, and ' +
         'show this name as other characters. For it, choose ' + suggestedEncoding(name) +
         '.';
}
function showEncodingNote() {
  const note = $('store-encoding-note');
  note.textContent = encodingNote();
  note.hidden = note.textContent === '';
}

function clearPackResult() {
  letLinksGo($('pack-result'));
  $('pack-result').hidden = true;
  $('pack-result').replaceChildren();
}

function packResult(kind, ...children) {
  const shown = $('pack-result');
  letLinksGo(shown);
  shown.replaceChildren(...children);
  shown.classList.toggle('failed', kind === 'failed');
  shown.classList.toggle('warned', kind === 'warned');
  shown.hidden = false;
}

function refuse(words) {
  packResult('failed', element('p', {class: 'status'}, 'Not packed'),
             element('p', {class: 'plain'}, words));
}

async function packFiles(event) {
  event.preventDefault();
  const packed = inputs;
  const still = () => packed === inputs;
  if (!pack.mmf) return refuse('Choose the MMF file first.');
  const encoding = $('store-encoding').value;
  const typedName = $('bell-name').value;
  const typed = $('cvd-name').value;
  const typedMemo = $('memo-text').value;
  if (typedName.includes('\0') || typed.includes('\0')) {
    return refuse('A name holds a NUL character, which no name on a command line can hold.');
  }
  // A lone half of a UTF-16 pair is no character in any encoding.
  const lone = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
  if (lone.test(typedName) || lone.test(typed) || lone.test(typedMemo)) {
    return refuse('A name or the memo holds half a character (a lone surrogate).');
  }
  const controller = new AbortController();
  packing?.abort();
  packing = controller;
  const {signal} = controller;
  const button = $('pack-button');
  button.disabled = true;
  try {
    await withProgress($('pack-progress'), $('pack-stop'), 'Packing ' + shownName(pack.mmf.name) +
                       '...', async (stopSignal, tell) => {
      stopSignal.addEventListener('abort', () => controller.abort(), {once: true});
      const name = await callWorker('encode', {encoding, text: typedName}, {signal});
      if (!still()) return;
      if (name === null) {
        refuse('The name has a character that ' + encoding + ' cannot hold. ' +
               'Choose the encoding of your phone, or leave the character out.');
        return;
      }
      // Only the memo field gives a memo: the page has no folder that a
      // memo.txt could be found in.
      let memo = pack.memo;
      if (memo === null && typedMemo !== '') {
        const bytes = await callWorker('encode', {encoding, text: typedMemo}, {signal});
        if (!still()) return;
        if (bytes === null) {
          refuse('The memo has a character that ' + encoding + ' cannot hold.');
          return;
        }
        memo = new Blob([bytes]);
      }
      const started = performance.now();
      const result = await callWorker('pack', {name, mmf: pack.mmf, memo, cvdName: typed},
                                      {signal, onProgress: (done) => tell('Packing... ' +
                                                                          percent(done))});
      const milliseconds = performance.now() - started;
      if (!still()) return;
      showPacked(result, typed, milliseconds);
    });
  } catch (e) {
    if (!still()) return;
    if (e.name === 'AbortError') refuse('Stopped: nothing was packed.');
    else refuse('The browser could not run the program: ' + e.message);
  } finally {
    if (packing === controller) packing = null;
    button.disabled = false;
  }
}

async function showPacked(result, typed, milliseconds) {
  $('pack-result').dataset.milliseconds = milliseconds.toFixed(1);
  const {cvd} = result;
  const text = result.output + result.error;
  if (!cvd) {
    packResult('failed', element('p', {class: 'status'}, 'Not packed'),
               element('p', {class: 'plain'}, result.plain), printed(text));
    return;
  }
  const packed = inputs;
  const formed = await callWorker('formName', {name: typed !== '' ? typed : pack.mmf.name});
  if (packed !== inputs) return;
  const saved = formed.slice(formed.lastIndexOf('/') + 1);
  if (!savable(saved)) {
    refuse('Browsers save no file under a name of more than ' + kLongestSavedName +
           ' bytes: give the CVD file a shorter name.');
    return;
  }
  // tunepak packs data that are no sound as they are, and says so.
  const warnings = [result.note.replace(/^tunepak: note: /, '').trim(), encodingNote()]
      .filter((words) => words !== '');
  const status = (warnings.length ? 'Packed, with a warning: ' : 'Packed: ');
  packResult(warnings.length ? 'warned' : 'packed',
             element('p', {class: 'status'}, status, nameOf(saved), ', ' + cvd.size + ' bytes'),
             ...warnings.map((words) => element('p', {class: 'warning'}, words)),
             printed(text),
             element('div', {class: 'buttons'}, packedSaveLink(result, saved)));
}

// The CVD file holds the MMF file's own bytes, read only as it is saved:
// it is saved only while the file is as it was when it was packed, and
// goes, saying so, once it is not.
function packedSaveLink({cvd, mark}, saved) {
  const mmf = pack.mmf;
  return checkedSaveLink(mmf, mark, cvd, saved, (still) => {
    packResult('failed', element('p', {class: 'status'}, 'Not saved'),
               element('p', {class: 'plain'}, changedWords(mmf, still, 'packed', still ===
                   'unreadable' ? 'choose it again, and pack it again.' : 'pack it again.')));
  });
}

function chooseMemo(file) {
  pack.memo = file;
  $('memo-text').disabled = Boolean(file);
  $('memo-remove').hidden = !file;
  const shown = $('memo-chosen');
  shown.replaceChildren(...(file ? [nameOf(file.name), ' is packed as the memo, byte for byte']
                                 : []));
  inputsChanged();
}

// ---- Inspecting.

let inspected = [];  // {file, key}: the key names it to the worker
let lastKey = 0;
let listing = null;  // the AbortController of the listing going

function cardOf(file, listed) {
  const {status} = listed;
  const card = element('article', {class: 'bell' + (status === 'undamaged' ? '' : ' damaged')});
  card.append(element('h3', {}, nameOf(file.name)),
              element('p', {class: 'status'}, status === 'undamaged' ? 'Undamaged'
                      : status === 'damaged' ? 'Damaged' : 'Unreadable'));
  if (listed.plain) card.append(element('p', {class: 'plain'}, listed.plain));
  card.append(printed(listed.text));
  const buttons = element('div', {class: 'buttons'});
  const of = ' of ' + shownName(file.name);
  if (listed.sound) {
    buttons.append(extractButton(file, listed.mark, false, ['.mmf', 'sound.mmf'],
                                 'Save the sound', of));
  }
  if (listed.memo) {
    buttons.append(extractButton(file, listed.mark, true, ['.txt', 'memo.txt'],
                                 'Save the memo', of));
  }
  if (listed.playable) buttons.append(playButton(file, of));
  card.append(buttons);
  return card;
}

// What the page says of a file that is no longer as it was `when` (listed
// or packed), and what to do: `again`.
function changedWords(file, changed, when, again) {
  const name = shownName(file.name);
  return (changed === 'unreadable'
    ? 'The browser can no longer read ' + name + ': it was changed, moved or removed since ' +
      'it was ' + when + '.'
    : name + ' has changed since it was ' + when + '.') + ' Nothing was saved: ' + again;
}
const kListAgain = 'choose the file again to list it as it is now.';

// A link that saves `data` as `name`, each time once `file` is found still
// as `mark` has it (`data` holds the file's own bytes, read only as they
// are saved); else `gone` is told how it changed, and the link goes.
function checkedSaveLink(file, mark, data, name, gone) {
  const link = saveLink(data, name);
  let checked = false;
  link.addEventListener('click', async (event) => {
    if (checked) {
      checked = false;
      return;
    }
    event.preventDefault();
    let still;
    try {
      still = await callWorker('stillListed', {file, mark});
    } catch (e) {
      still = 'unreadable';
    }
    if (!link.isConnected) return;
    if (still !== 'same') {
      URL.revokeObjectURL(link.href);
      gone(still, link);
      return;
    }
    checked = true;
    link.click();
  });
  return link;
}

// A link that saves `part` of the listed `file`; it gives way to words
// that say why nothing was saved once the file is not as it was listed.
function listedSaveLink(file, mark, part, name) {
  return checkedSaveLink(file, mark, part, name, (still, link) => link.replaceWith(
      element('p', {class: 'plain'}, changedWords(file, still, 'listed', kListAgain))));
}

// Takes the sound (or with `memo` the memo) out as cvdinfo's --extract
// does, of the file as it was listed (`mark`), then offers it for saving
// under the file's base name, as tunepak forms the CVD file's, with
// `extension` (else as `otherwise`), or shows why it took nothing.
function extractButton(file, mark, memo, [extension, otherwise], label, of) {
  const button = element('button', {type: 'button', 'aria-label': label + of}, label);
  button.addEventListener('click', async () => {
    const progress = element('span', {class: 'progress', 'aria-live': 'polite'});
    const stop = element('button', {type: 'button', 'aria-label': 'Stop saving' + of}, 'Stop');
    const going = element('span', {}, progress, ' ', stop);
    button.replaceWith(going);
    let shown;
    try {
      const result = await withProgress(progress, stop, 'Reading...', (signal, tell) =>
        callWorker('takeOut', {file, name: file.name, memo, mark},
                   {signal, onProgress: (done) => tell('Reading... ' + percent(done))}));
      const {formed} = result;
      const base = formed ? formed.slice(formed.lastIndexOf('/') + 1).replace(/\.cvd$/, '') : '';
      const name = base && savable(base + extension) ? base + extension : otherwise;
      shown = result.taken ? listedSaveLink(file, mark, result.taken, name)
              : result.changed ? element('p', {class: 'plain'},
                                         changedWords(file, result.changed, 'listed', kListAgain))
              : printed(result.output + result.error);
    } catch (e) {
      shown = e.name === 'AbortError' ? button
              : element('p', {class: 'plain'}, 'The browser could not run cvdinfo: ' + e.message);
    }
    going.replaceWith(shown);
    if (shown.tagName === 'A' || shown === button) shown.focus();
  });
  return button;
}

let audio = null;
let playing = null;  // {button, stop}
// What is played, for those who check the page: its rate, how many times
// each sample is given, and its pieces' buffers while they are few.
window.tunepakLastSound = null;

function stopSound() {
  if (!playing) return;
  const {button, stop} = playing;
  playing = null;
  stop();
  button.textContent = 'Play';
}

// Each piece of the wave that is decoded and played at a time, in bytes
// (two samples each): 16 s at 8000 samples a second.
const kPlayPiece = 64 << 10;
// The pieces decoded ahead of the one playing.
const kPiecesAhead = 2;
// The pieces' buffers kept for those who check the page, at most.
const kKeptSamples = 1 << 20;

// How many times each sample of a wave of `rate` is given: browsers take
// buffers from 8000 samples a second (some from 3000), and a slower sound
// is given each sample more than once. Null, with `cannot` told the
// browser's words, when it cannot play the wave at all.
function playableTimes(rate, cannot) {
  const times = Math.ceil(8000 / rate);
  try {
    audio ??= new AudioContext();
    audio.createBuffer(1, times, rate * times);
    return times;
  } catch (e) {
    cannot('The browser cannot play this sound: ' + e.message);
    return null;
  }
}

// Plays the wave of `file` (its offset, length and rate, as the worker
// found it) a piece at a time, each decoded by our decoder as the one
// before it plays: a long sound starts at once and takes little memory.
// `player.stop` is set to end it; `shown` gets the pieces' buffers. Ends
// when the last piece has played, or at once when stopped.
async function playWave(file, wave, times, player, shown) {
  const queued = [];
  let stopped = false;
  player.stop = () => {
    stopped = true;
    for (const source of queued) {
      source.onended = null;
      source.stop();
    }
  };
  let kept = 0;
  let when = audio.currentTime + 0.05;
  for (let at = 0; at < wave.length && !stopped; at += kPlayPiece) {
    const length = Math.min(kPlayPiece, wave.length - at);
    let samples;
    try {
      samples = await callWorker('decodePiece', {file, offset: wave.offset + at, length,
                                                 first: at === 0});
    } catch (e) {
      break;
    }
    if (stopped) return;
    const buffer = audio.createBuffer(1, samples.length * times, wave.rate * times);
    const channel = buffer.getChannelData(0);
    samples.forEach((sample, i) => channel.fill(sample / 32768, i * times, (i + 1) * times));
    kept += samples.length;
    shown.pieces = kept <= kKeptSamples ? [...shown.pieces, buffer] : null;
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    when = Math.max(when, audio.currentTime);
    source.start(when);
    when += buffer.duration;
    queued.push(source);
    const ended = new Promise((resolve) => {
      source.addEventListener('ended', resolve, {once: true});
    });
    source.onended = () => queued.splice(queued.indexOf(source), 1);
    // The next is decoded once no more than a few wait to be played.
    if (queued.length > kPiecesAhead) await new Promise((resolve) => {
      queued[0].addEventListener('ended', resolve, {once: true});
    });
    if (at + kPlayPiece >= wave.length) {
      shown.done = true;
      await ended;
    }
  }
  shown.done = true;
}

// Plays `file`'s sound, `button` becoming its Stop.
async function playSound(file, button) {
  const cannot = (words) => button.replaceWith(element('p', {class: 'plain'}, words));
  let wave = null;
  try {
    wave = await callWorker('soundWave', {file, name: file.name});
  } catch (e) {
    // told as a sound that cannot be played
  }
  if (!wave) return cannot('This sound cannot be played here.');
  const times = playableTimes(wave.rate, cannot);
  if (!times) return;
  stopSound();  // one begun while this one was made ready
  const own = {button};
  playing = own;
  button.textContent = 'Stop';
  const shown = {file: file.name, rate: wave.rate, times, pieces: [], done: false};
  window.tunepakLastSound = shown;
  await playWave(file, wave, times, own, shown);
  if (playing === own) {
    playing = null;
    button.textContent = 'Play';
  }
}

function playButton(file, of) {
  const button = element('button', {type: 'button', 'aria-label': 'Play the sound' + of}, 'Play');
  button.addEventListener('click', () => {
    const again = playing?.button === button;
    stopSound();
    if (!again) playSound(file, button);
  });
  return button;
}

// Lists the files chosen; a listing begun later, for other files or in
// another encoding, takes the place of one still going. Nothing is shown
// until all are listed.
async function showInspected() {
  listing?.abort();
  const controller = new AbortController();
  listing = controller;
  stopSound();
  const encoding = $('read-encoding').value;
  const results = $('inspect-results');
  const chosen = inspected;
  const count = chosen.length === 1 ? '1 file' : chosen.length + ' files';
  try {
    const listed = await withProgress(
        $('inspect-progress'), $('inspect-stop'), 'Listing ' + count + '...',
        (stop, tell) => {
          stop.addEventListener('abort', () => controller.abort(), {once: true});
          return callWorker('listMany', {
            files: chosen.map(({file, key}) => ({file, name: file.name, key})), encoding,
          }, {signal: controller.signal,
              onProgress: ({done, total}) => tell(`Listed ${done} of ${total} files...`)});
        });
    if (listing !== controller) return;
    letLinksGo(results);
    results.replaceChildren(...listed.map((each, i) => cardOf(chosen[i].file, each)));
  } catch (e) {
    if (listing !== controller) return;
    letLinksGo(results);
    results.replaceChildren(element('p', {class: 'plain'}, e.name === 'AbortError'
        ? 'Stopped: nothing was listed. Choose the files again to list them.'
        : 'The browser could not run cvdinfo: ' + e.message));
  } finally {
    if (listing === controller) listing = null;
  }
}

// Files chosen for inspection; a later choice takes the place of one still
// being listed.
async function inspectFiles(list) {
  callWorker('forget', {keys: inspected.map(({key}) => key)});
  inspected = Array.from(list, (file) => ({file, key: ++lastKey}));
  await showInspected();
}

// ---- Views, files chosen or dropped.

const views = () => Array.from(document.querySelectorAll('nav button[aria-controls]'),
                               (button) => button.getAttribute('aria-controls'));

function showView(id) {
  stopSound();
  for (const view of views()) {
    $(view).hidden = view !== id;
    $('show-' + view).setAttribute('aria-pressed', String(view === id));
  }
}

// `take` gets the files chosen in `input` or dropped on `zone`.
function dropZone(zone, input, take) {
  zone.addEventListener('dragover', (event) => {
    event.preventDefault();
    zone.classList.add('over');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('over'));
  zone.addEventListener('drop', (event) => {
    event.preventDefault();
    zone.classList.remove('over');
    take(event.dataTransfer.files);
  });
  input.addEventListener('change', () => take(input.files));
}

async function fillEncodings() {
  const store = $('store-encoding');
  const read = $('read-encoding');
  read.append(element('option', {value: ''}, 'ASCII only (as cvdinfo reads them)'));
  for (const {name, label} of await callWorker('encodings')) {
    store.append(element('option', {value: name}, label));
    read.append(element('option', {value: name}, label));
  }
}

async function start() {
  // A file dropped beside the zones would make the browser leave the page.
  for (const kind of ['dragover', 'drop']) {
    window.addEventListener(kind, (event) => event.preventDefault());
  }
  await fillEncodings();
  for (const view of views()) {
    $('show-' + view).addEventListener('click', () => showView(view));
  }
  dropZone($('mmf-drop'), $('mmf-file'), (files) => {
    if (files.length === 0) return;
    pack.mmf = files[0];
    describeMmf(Array.from(files));
    inputsChanged();
  });
  $('memo-file').addEventListener('change', () => chooseMemo($('memo-file').files[0] ?? null));
  $('memo-remove').addEventListener('click', () => {
    $('memo-file').value = '';
    chooseMemo(null);
    $('memo-file').focus();
  });
  for (const id of ['bell-name', 'store-encoding', 'memo-text', 'cvd-name']) {
    $(id).addEventListener('input', inputsChanged);
  }
  $('store-encoding').addEventListener('change', inputsChanged);
  $('pack-form').addEventListener('submit', packFiles);
  dropZone($('cvd-drop'), $('cvd-files'), inspectFiles);
  $('read-encoding').addEventListener('change', showInspected);
  await showFormedName();
  document.body.dataset.ready = 'true';
}

start();
