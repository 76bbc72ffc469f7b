// The page's side: it packs and lists through the library's module, made
// once, whose functions (page_tools.cc) run what tunepak and cvdinfo run on
// the chosen files' bytes, and give back what the programs would print,
// their status and the files they would write.
'use strict';

const utf8 = new TextEncoder();
const asText = new TextDecoder();  // what the programs print, for showing

// The library's module, which lives as long as the page.
let tools;

// Calls `tool` with `inputs` (strings, taken as UTF-8, bytes, or numbers
// passed as they are), each string or bytes put into the module's memory
// as a pointer and a size; returns its result.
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
function answer(slot = kBytes) {
  const at = tools._AnswerData(slot);
  return tools.HEAPU8.slice(at, at + tools._AnswerSize(slot));
}

// What a run printed on each stream, as bytes.
const printedBy = () => ({output: answer(kOutput), error: answer(kError)});

// `text` as stored in `encoding`, or null where a character does not fit.
function encodeText(encoding, text) {
  return callTool(tools._EncodeText, encoding, text) ? answer() : null;
}

// The CVD file's name that tunepak forms from `name`, or null.
function formCvdName(name) {
  return callTool(tools._FormCvdName, name) ? asText.decode(answer()) : null;
}

// The sound of an MMF file as its rate and 16-bit samples, or null.
function decodeSound(mmf) {
  const rate = callTool(tools._DecodeSound, mmf);
  if (rate === 0) return null;
  const samples = answer();
  return {rate, samples: new Int16Array(samples.buffer, 0, samples.length / 2)};
}

// tunepak's run on the name (bytes), the MMF file and a memo (bytes, or
// null), and the name given to the CVD file ('' for none): what it printed,
// and the CVD file or the plain words on why there is none.
function packWith(name, mmf, memo, cvdName) {
  const ended = callTool(tools._PackFiles, name, mmf.name, mmf.bytes, memo !== null,
                         memo ?? new Uint8Array(0), cvdName !== '', cvdName);
  return {...printedBy(), cvd: ended === 0 ? answer() : null,
          plain: asText.decode(answer(kPlainWords))};
}

// cvdinfo's listing of `file` as `argument` names it, in `encoding` ('' for
// none), for people or as JSON: its status and what it printed.
function listWith(file, argument, encoding, json) {
  const status = callTool(tools._ListFile, argument, file.bytes, encoding, json);
  return {status, ...printedBy()};
}

// cvdinfo's --extract (or --extract-memo, with `memo`) of `file`: the bytes
// taken out, or what it printed instead.
function takeOut(file, argument, memo) {
  const taken = callTool(tools._TakeOut, argument, file.bytes, memo);
  return {status: taken ? 0 : 1, ...printedBy(), taken: taken ? answer() : null};
}

// ---- The calls of the views that run apart from the page.

// Runs `op` on `args` as the page's engine does, and gives its result, or
// throws (an AbortError once `signal` aborts). For now on the page's own
// module, between the pieces of work.
async function callWorker(op, args = {}, {signal} = {}) {
  const stopped = () => {
    if (signal?.aborted) throw new DOMException('Stopped', 'AbortError');
  };
  stopped();
  const bytesOf = async (blob) => new Uint8Array(await blob.arrayBuffer());
  let result;
  if (op === 'ringtoneSize') {
    result = tools._RingtoneSize(args.count, args.rate);
  } else if (op === 'makeRingtone') {
    const at = tools._malloc(Math.max(args.samples.length, 1) * 4);
    if (at === 0) throw new Error('no memory for the samples');
    try {
      tools.HEAPF32.set(args.samples, at / 4);
      if (!tools._MakeRingtone(at, args.samples.length, args.rate, args.fadeIn, args.fadeOut)) {
        throw new Error('no MMF file could be made of these samples');
      }
    } finally {
      tools._free(at);
    }
    result = {mmf: answer()};
  } else if (op === 'decodeSound') {
    result = decodeSound(await bytesOf(args.mmf));
  } else if (op === 'pack') {
    const mmf = {name: args.mmf.name, bytes: await bytesOf(args.mmf)};
    const memo = args.memo ? await bytesOf(args.memo) : null;
    stopped();
    const name = encodeText(args.encoding, args.name);
    if (name === null) throw new Error('the name does not fit ' + args.encoding);
    const packed = packWith(name, mmf, memo, args.cvdName);
    result = {...packed, cvd: packed.cvd && new Blob([packed.cvd])};
  } else {
    throw new Error('no such operation: ' + op);
  }
  stopped();
  return result;
}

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

// Browsers save no file under a name of much more than 240 bytes.
const kLongestSavedName = 240;
const savable = (name) => utf8.encode(name).length <= kLongestSavedName;

// A link that saves `bytes` as `name`.
function saveLink(bytes, name, label) {
  const link = element('a', {class: 'save', download: name}, label);
  link.href = URL.createObjectURL(new Blob([bytes]));
  return link;
}

// What a run printed, standard output first.
const printedText = (result) => asText.decode(result.output) + asText.decode(result.error);

// The program's messages as it printed them.
function printed(result) {
  return element('pre', {class: 'printed'}, printedText(result).replace(/^\n+/, ''));
}

function fillEncodings() {
  const store = $('store-encoding');
  const read = $('read-encoding');
  read.append(element('option', {value: ''},
                      'ASCII only (as cvdinfo reads them)'));
  callTool(tools._OfferedEncodings);
  const offered = asText.decode(answer()).split('\n').filter((line) => line !== '');
  for (const [name, label] of offered.map((line) => line.split('\t'))) {
    if (encodeText(name, '') === null) continue;  // unknown here
    store.append(element('option', {value: name}, label));
    read.append(element('option', {value: name}, label));
  }
}

// ---- Packing.

const pack = {mmf: null, memo: null};

async function chosenFile(file) {
  return {name: file.name, bytes: new Uint8Array(await file.arrayBuffer())};
}

// Takes `file` into pack[slot] when it is read, unless another choice has
// come meanwhile; tells in `shown` what was chosen, or why it cannot be.
const choices = {mmf: 0, memo: 0};
async function choose(slot, file, shown, describe) {
  const choice = ++choices[slot];
  pack[slot] = null;
  clearPackResult();
  if (!file) {
    shown.textContent = describe(null);
    showFormedName();
    return;
  }
  shown.textContent = 'Reading ' + file.name + '...';
  let chosen = null;
  let failure = '';
  try {
    chosen = await chosenFile(file);
  } catch (e) {
    failure = 'The browser could not read ' + file.name + ': ' + e.message;
  }
  if (choice !== choices[slot]) return;
  pack[slot] = chosen ?? {failed: failure};
  shown.textContent = chosen ? describe(chosen) : failure;
  showFormedName();
}

function showFormedName() {
  const typed = $('cvd-name').value;
  const source = typed !== '' ? typed : pack.mmf?.name;
  const shown = $('cvd-name-formed');
  if (!source) {
    shown.textContent = 'Formed from the MMF file\'s name, as song.mmf gives song.cvd.';
    return;
  }
  const formed = formCvdName(source);
  shown.textContent = formed === null ? 'No CVD file\'s name can be formed of that name.'
                                      : 'To be saved as ' + formed;
}

// A result stays only as long as what it was packed from.
function clearPackResult() {
  $('pack-result').hidden = true;
  $('pack-result').replaceChildren();
}

function packResult(failed, ...children) {
  const shown = $('pack-result');
  shown.replaceChildren(...children);
  shown.classList.toggle('failed', failed);
  shown.hidden = false;
}

function refuse(words) {
  packResult(true, element('p', {class: 'status'}, 'Not packed'),
             element('p', {class: 'plain'}, words));
}

async function packFiles(event) {
  event.preventDefault();
  if (!pack.mmf) return refuse('Choose the MMF file first.');
  for (const chosen of [pack.mmf, pack.memo]) {
    if (chosen?.failed) return refuse(chosen.failed);
  }
  const encoding = $('store-encoding').value;
  const typedName = $('bell-name').value;
  if (typedName.includes('\0') || $('cvd-name').value.includes('\0')) {
    return refuse('A name holds a NUL character, which no name on a command line can hold.');
  }
  // A lone half of a UTF-16 pair is no character in any encoding.
  const lone = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
  if (lone.test(typedName) || lone.test($('cvd-name').value) || lone.test($('memo-text').value)) {
    return refuse('A name or the memo holds half a character (a lone surrogate).');
  }
  const name = encodeText(encoding, typedName);
  if (name === null) {
    return refuse('The name has a character that ' + encoding + ' cannot hold. ' +
                  'Choose the encoding of your phone, or leave the character out.');
  }
  let memo = pack.memo?.bytes ?? null;
  if (memo === null && $('memo-text').value !== '') {
    memo = encodeText(encoding, $('memo-text').value);
    if (memo === null) {
      return refuse('The memo has a character that ' + encoding + ' cannot hold.');
    }
  }
  if (memo !== null) {
    if (pack.mmf.name === 'memo.txt') {
      return refuse('The MMF file is called memo.txt, the name that the memo ' +
                    'is read from: rename the MMF file.');
    }
  }
  const typed = $('cvd-name').value;
  const formed = formCvdName(typed !== '' ? typed : pack.mmf.name);
  const button = $('pack-button');
  button.disabled = true;
  try {
    const started = performance.now();
    const result = packWith(name, pack.mmf, memo, typed);
    const {cvd} = result;
    const milliseconds = performance.now() - started;
    $('pack-result').dataset.milliseconds = milliseconds.toFixed(1);
    if (!cvd) {
      packResult(true, element('p', {class: 'status'}, 'Not packed'),
                 element('p', {class: 'plain'}, result.plain),
                 printed(result));
      return;
    }
    const saved = formed.slice(formed.lastIndexOf('/') + 1);
    if (!savable(saved)) {
      refuse('Browsers save no file under a name of more than ' + kLongestSavedName +
             ' bytes: give the CVD file a shorter name.');
      return;
    }
    packResult(false, element('p', {class: 'status'}, 'Packed: ' + saved +
                              ', ' + cvd.length + ' bytes'),
               printed(result),
               element('div', {class: 'buttons'},
                       saveLink(cvd, saved, 'Save ' + saved)));
  } catch (e) {
    refuse('The browser could not run the program: ' + e);
  } finally {
    button.disabled = false;
  }
}

// ---- Inspecting.

// A file's name as an argument of cvdinfo, which would take "-x.cvd" for an
// option: "./-x.cvd", as its manual says to type it.
const asArgument = (name) => (name.startsWith('-') ? './' + name : name);

let inspected = [];

// The fields that the page offers to take out, by their ids.
let soundField;
let memoField;

async function inspectFile(file, encoding) {
  const argument = asArgument(file.name);
  const listing = listWith(file, argument, encoding, false);
  const json = listWith(file, argument, encoding, true);
  let object = null;
  try {
    object = JSON.parse(asText.decode(json.output));
  } catch (e) {
    // shown as cvdinfo printed it
  }
  const status = object?.status ?? (listing.status === 0 ? 'undamaged' : 'damaged');
  const fields = object?.database?.records?.[0]?.fields ?? [];
  const has = (id) => fields.some((field) => field.id === id);
  const sound = fields.find((field) => field.id === soundField);

  const card = element('article', {class: 'bell' + (status === 'undamaged' ? '' : ' damaged')});
  card.append(element('h3', {}, file.name),
              element('p', {class: 'status'}, status === 'undamaged' ? 'Undamaged'
                      : status === 'damaged' ? 'Damaged' : 'Unreadable'),
              printed(listing));
  const buttons = element('div', {class: 'buttons'});
  // Saved under the file's base name, as tunepak forms the CVD file's.
  const formed = formCvdName(file.name);
  const base = formed ? formed.slice(formed.lastIndexOf('/') + 1).replace(/\.cvd$/, '') : '';
  const named = (extension, otherwise) =>
      (base && savable(base + extension) ? base + extension : otherwise);
  if (has(soundField)) {
    buttons.append(extractButton(file, false, named('.mmf', 'sound.mmf'), 'Save the sound'));
  }
  if (has(memoField)) {
    buttons.append(extractButton(file, true, named('.txt', 'memo.txt'), 'Save the memo'));
  }
  if (sound && / ADPCM/.test(sound.look ?? '') && sound.rate) {
    buttons.append(playButton(file));
  }
  card.append(buttons);
  return card;
}

// Takes the sound (or with `memo` the memo) out as cvdinfo's --extract
// does, then offers it for saving as `name`, or shows why it took nothing.
function extractButton(file, memo, name, label) {
  const button = element('button', {type: 'button'}, label);
  button.addEventListener('click', async () => {
    let shown;
    try {
      const result = takeOut(file, asArgument(file.name), memo);
      shown = result.taken ? saveLink(result.taken, name, 'Save ' + name) : printed(result);
    } catch (e) {
      shown = element('p', {class: 'plain'}, 'The browser could not run cvdinfo: ' + e);
    }
    button.replaceWith(shown);
    if (shown.tagName === 'A') shown.focus();
  });
  return button;
}

let audio = null;
let playing = null;  // {source, button}
// What was played last, for those who check the page.
window.tunepakLastSound = null;

function stopSound() {
  if (!playing) return;
  const {source, button} = playing;
  playing = null;
  source.onended = null;
  source.stop();
  button.textContent = 'Play';
}

function playButton(file) {
  const button = element('button', {type: 'button'}, 'Play');
  button.addEventListener('click', async () => {
    const again = playing?.button === button;
    stopSound();
    if (again) return;
    let sound = null;
    try {
      const result = takeOut(file, asArgument(file.name), false);
      sound = result.taken ? decodeSound(result.taken) : null;
    } catch (e) {
      // told as a sound that cannot be played
    }
    if (!sound) {
      button.replaceWith(element('p', {class: 'plain'}, 'This sound cannot be played here.'));
      return;
    }
    // Browsers take buffers from 8000 samples a second (some from 3000):
    // a slower sound is given each sample more than once.
    const times = Math.ceil(8000 / sound.rate);
    let buffer;
    try {
      audio ??= new AudioContext();
      buffer = audio.createBuffer(1, sound.samples.length * times, sound.rate * times);
    } catch (e) {
      button.replaceWith(element('p', {class: 'plain'}, 'The browser cannot play this sound: ' +
                                 e.message));
      return;
    }
    const channel = buffer.getChannelData(0);
    sound.samples.forEach((sample, i) => channel.fill(sample / 32768, i * times, (i + 1) * times));
    window.tunepakLastSound = {file: file.name, rate: sound.rate, times, buffer};
    stopSound();  // one begun while this one was made ready
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    source.onended = () => {
      playing = null;
      button.textContent = 'Play';
    };
    playing = {source, button};
    button.textContent = 'Stop';
    source.start();
  });
  return button;
}

// Lists the files chosen; a listing begun later, for other files or in
// another encoding, takes the place of one still going.
let listings = 0;
async function showInspected() {
  const listing = ++listings;
  stopSound();
  const encoding = $('read-encoding').value;
  const results = $('inspect-results');
  const cards = [];
  const failedCard = (file, words) => element(
      'article', {class: 'bell damaged'}, element('h3', {}, file.name),
      element('p', {class: 'status'}, 'Unreadable'), element('p', {class: 'plain'}, words));
  for (const file of inspected) {
    if (file.failed) {
      cards.push(failedCard(file, 'The browser could not read this file: ' + file.failed));
      continue;
    }
    try {
      cards.push(await inspectFile(file, encoding));
    } catch (e) {
      cards.push(failedCard(file, 'The browser could not run cvdinfo: ' + e));
    }
  }
  if (listing === listings) results.replaceChildren(...cards);
}

// Files chosen for inspection; a later choice takes the place of one still
// being read.
let inspections = 0;
async function inspectFiles(list) {
  const inspection = ++inspections;
  const files = [];
  for (const file of Array.from(list)) {
    try {
      files.push(await chosenFile(file));
    } catch (e) {
      files.push({name: file.name, bytes: new Uint8Array(0), failed: e.message});
    }
    if (inspection !== inspections) return;
  }
  inspected = files;
  await showInspected();
}

// ---- Views, files chosen or dropped.

function showView(id) {
  stopSound();
  for (const view of ['pack', 'ringtone', 'inspect', 'help']) {
    $(view).hidden = view !== id;
    $('show-' + view).setAttribute('aria-pressed', String(view === id));
  }
}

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

async function start() {
  // A file dropped beside the zones would make the browser leave the page.
  for (const kind of ['dragover', 'drop']) {
    window.addEventListener(kind, (event) => event.preventDefault());
  }
  tools = await create_tools();
  soundField = tools._SoundFieldId();
  memoField = tools._MemoFieldId();
  fillEncodings();
  for (const view of ['pack', 'ringtone', 'inspect', 'help']) {
    $('show-' + view).addEventListener('click', () => showView(view));
  }
  dropZone($('mmf-drop'), $('mmf-file'), (files) => {
    if (files.length === 0) return;
    choose('mmf', files[0], $('mmf-chosen'),
           (chosen) => chosen.name + ', ' + chosen.bytes.length + ' bytes');
  });
  $('memo-file').addEventListener('change', () => {
    const file = $('memo-file').files[0] ?? null;
    $('memo-text').disabled = Boolean(file);
    choose('memo', file, $('memo-chosen'),
           (chosen) => (chosen ? chosen.name + ' is packed as the memo, byte for byte' : ''));
  });
  $('cvd-name').addEventListener('input', showFormedName);
  for (const id of ['bell-name', 'store-encoding', 'memo-text', 'cvd-name']) {
    $(id).addEventListener('input', clearPackResult);
  }
  $('pack-form').addEventListener('submit', packFiles);
  dropZone($('cvd-drop'), $('cvd-files'), inspectFiles);
  $('read-encoding').addEventListener('change', showInspected);
  showFormedName();
  document.body.dataset.ready = 'true';
}

start();
