// The "Make a ringtone" view: a song that the browser decodes, a part of it
// chosen on its waveform, brought to the phone's rate by the browser and
// coded by our encoder into an MMF file, heard as the phone decodes it, saved
// or packed. Everything it runs goes through callWorker.
'use strict';

const kFirstSeconds = 30;  // the part chosen at first, or the whole song
const kPeakBins = 8192;    // the waveform's resolution, whatever the song's length

// The song, what was made of it, the work going and the sound playing.
// `made` belongs to the inputs as they were when made (`inputs` counts
// their changes): any change takes it away.
const ring = {song: null, made: null, work: null, player: null, inputs: 0};

// A number from a field, or `otherwise` where it holds none.
function ringNumber(id, otherwise = 0) {
  const value = Number.parseFloat($(id).value);
  return Number.isFinite(value) ? value : otherwise;
}

// The choice as the fields give it, held to the song: start and length in
// seconds, the fades within the length, the sample count at the rate.
function ringChoice() {
  const duration = ring.song.buffer.duration;
  const start = Math.min(Math.max(ringNumber('ring-start'), 0), duration);
  const length = Math.min(Math.max(ringNumber('ring-length'), 0), duration - start);
  const fadeIn = Math.min(Math.max(ringNumber('ring-fade-in'), 0), length);
  const fadeOut = Math.min(Math.max(ringNumber('ring-fade-out'), 0), length);
  const rate = Number($('ring-rate').value);
  return {start, length, fadeIn, fadeOut, rate, count: Math.round(length * rate)};
}

// A song's name without its extension, for the MMF file's.
const songBase = (name) => name.replace(/\.[^.]*$/, '') || 'ringtone';

const seconds = (value) => value.toFixed(value < 10 ? 2 : 1).replace(/\.?0+$/, '') + ' s';

// ---- Progress and stopping.

// Begins a piece of work that Stop (or a later piece) ends; returns its
// record, whose `signal` the work watches.
function beginWork(words) {
  ring.work?.controller.abort();
  const work = {controller: new AbortController()};
  work.signal = work.controller.signal;
  ring.work = work;
  showProgress(words, null);
  return work;
}

function showProgress(words, fraction) {
  $('song-progress').hidden = false;
  $('song-progress-words').textContent = words;
  const bar = $('song-progress-bar');
  if (fraction === null) {
    bar.removeAttribute('value');
  } else {
    bar.max = 1;
    bar.value = fraction;
  }
}

function endWork(work) {
  if (ring.work !== work) return false;
  ring.work = null;
  $('song-progress').hidden = true;
  if (work.making) $('ring-make').disabled = false;
  return true;
}

const isAbort = (e) => e?.name === 'AbortError';

// Resolves as `promise` does, or rejects with an AbortError once `signal`
// aborts: what cannot be stopped is left to end unheard.
function unlessStopped(promise, signal) {
  return new Promise((resolve, reject) => {
    const stop = () => reject(new DOMException('Stopped', 'AbortError'));
    if (signal.aborted) return stop();
    signal.addEventListener('abort', stop, {once: true});
    promise.then(resolve, reject).finally(() => signal.removeEventListener('abort', stop));
  });
}

// ---- The song.

let songContext = null;  // only for decodeAudioData

async function chooseSong(files) {
  if (files.length === 0) return;
  const file = files[0];
  ++ring.inputs;
  stopRingtone();
  ring.song = null;
  clearMade();
  $('song-editor').hidden = true;
  $('song-failed').hidden = true;
  $('song-chosen').replaceChildren(nameOf(file.name));
  const work = beginWork('Decoding ' + shownName(file.name) + '...');
  let buffer;
  try {
    const bytes = await unlessStopped(file.arrayBuffer(), work.signal);
    songContext ??= new AudioContext();
    buffer = await unlessStopped(songContext.decodeAudioData(bytes), work.signal);
  } catch (e) {
    if (!endWork(work)) return;
    if (isAbort(e)) {
      $('song-chosen').textContent = 'Stopped. Choose a sound file, or drop one here';
      return;
    }
    songFailed('This browser cannot decode ' + shownName(file.name) + ' as sound. Choose an MP3, ' +
               'M4A, Ogg, FLAC or WAV file, or convert it with another program first.');
    return;
  }
  if (!endWork(work)) return;
  if (buffer.length === 0) {
    songFailed(shownName(file.name) + ' holds no sound.');
    return;
  }
  ring.song = {name: file.name, buffer, peaks: songPeaks(buffer)};
  $('song-chosen').replaceChildren(
      nameOf(file.name), ', ' + seconds(buffer.duration) + ', ' + buffer.numberOfChannels +
      (buffer.numberOfChannels === 1 ? ' channel, ' : ' channels, ') + buffer.sampleRate + ' Hz');
  $('ring-start').value = '0';
  $('ring-length').value = String(Math.min(kFirstSeconds, Math.floor(buffer.duration * 1000) / 1000));
  $('ring-fade-in').value = '0';
  $('ring-fade-out').value = '0';
  for (const id of ['ring-start', 'ring-length', 'ring-fade-in', 'ring-fade-out']) {
    $(id).max = String(buffer.duration);
  }
  $('song-editor').hidden = false;
  choiceChanged();
}

function songFailed(words) {
  $('song-chosen').textContent = 'Choose a sound file, or drop one here';
  $('song-failed').textContent = words;
  $('song-failed').hidden = false;
}

// The least and the most of the channels' mean in each of kPeakBins pieces
// of the song, looked at once: the waveform is drawn from these at any width.
function songPeaks(buffer) {
  const bins = Math.min(kPeakBins, buffer.length);
  const low = new Float32Array(bins).fill(Infinity);
  const high = new Float32Array(bins).fill(-Infinity);
  const channels = Array.from({length: buffer.numberOfChannels}, (_, i) => buffer.getChannelData(i));
  const scale = bins / buffer.length;
  for (let i = 0; i < buffer.length; ++i) {
    let sum = 0;
    for (const channel of channels) sum += channel[i];
    const value = sum / channels.length;
    const bin = Math.floor(i * scale);
    if (value < low[bin]) low[bin] = value;
    if (value > high[bin]) high[bin] = value;
  }
  let peak = 0;
  for (let bin = 0; bin < bins; ++bin) peak = Math.max(peak, -low[bin], high[bin]);
  return {low, high, peak};
}

// ---- The waveform.

function drawWave() {
  const canvas = $('song-wave');
  if (!ring.song || canvas.offsetParent === null) return;
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
  const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  const style = getComputedStyle(canvas);
  const context = canvas.getContext('2d');
  context.clearRect(0, 0, width, height);
  const {low, high} = ring.song.peaks;
  const duration = ring.song.buffer.duration;
  const x = (time) => (time / duration) * width;
  const {start, length, fadeIn, fadeOut} = ringChoice();

  // Each column the least and the most of the bins it covers, drawn to
  // the song's peak, as the ringtone is raised to full scale.
  context.fillStyle = style.color;
  const middle = height / 2;
  const peak = ring.song.peaks.peak || 1;
  for (let column = 0; column < width; ++column) {
    const from = Math.floor((column / width) * low.length);
    const to = Math.max(from + 1, Math.floor(((column + 1) / width) * low.length));
    let least = Infinity;
    let most = -Infinity;
    for (let bin = from; bin < to && bin < low.length; ++bin) {
      least = Math.min(least, low[bin]);
      most = Math.max(most, high[bin]);
    }
    if (least > most) continue;
    const top = middle - Math.min(most / peak, 1) * middle;
    const bottom = middle - Math.max(least / peak, -1) * middle;
    context.fillRect(column, top, 1, Math.max(1, bottom - top));
  }

  context.fillStyle = style.getPropertyValue('--chosen') || 'rgba(11, 95, 176, 0.3)';
  context.fillRect(x(start), 0, Math.max(1, x(length)), height);

  // The fades, as the volume's line over the part chosen.
  context.strokeStyle = style.getPropertyValue('--fade') || '#0b5fb0';
  context.lineWidth = 2 * ratio;
  context.beginPath();
  context.moveTo(x(start), fadeIn > 0 ? height : ratio);
  context.lineTo(x(start + fadeIn), ratio);
  context.lineTo(x(start + length - fadeOut), ratio);
  context.lineTo(x(start + length), fadeOut > 0 ? height : ratio);
  context.stroke();
  canvas.setAttribute('aria-label', 'The song\'s waveform; chosen: ' + seconds(length) +
                      ' from ' + seconds(start));
}

// A drag on the waveform chooses the part: where it begins is the start,
// where it ends the end.
function dragOnWave() {
  const canvas = $('song-wave');
  let from = null;
  const timeAt = (event) => {
    const box = canvas.getBoundingClientRect();
    const share = Math.min(Math.max((event.clientX - box.left) / box.width, 0), 1);
    return share * ring.song.buffer.duration;
  };
  const round = (time) => String(Math.round(time * 10) / 10);
  canvas.addEventListener('pointerdown', (event) => {
    if (!ring.song) return;
    from = timeAt(event);
    canvas.setPointerCapture(event.pointerId);
  });
  canvas.addEventListener('pointermove', (event) => {
    if (from === null) return;
    const to = timeAt(event);
    if (Math.abs(to - from) < 0.1) return;
    $('ring-start').value = round(Math.min(from, to));
    $('ring-length').value = round(Math.abs(to - from));
    choiceChanged();
  });
  const end = () => {
    from = null;
  };
  canvas.addEventListener('pointerup', end);
  canvas.addEventListener('pointercancel', end);
}

// ---- The choice and its size.

let sizes = 0;
async function choiceChanged() {
  ++ring.inputs;
  // What was being made is of the inputs as they were.
  if (ring.work?.making) {
    ring.work.controller.abort();
    endWork(ring.work);
  }
  stopRingtone();
  clearMade();
  if (!ring.song) return;
  drawWave();
  const {count, rate} = ringChoice();
  const asked = ++sizes;
  const shown = $('ring-size');
  const duration = seconds(count / rate);
  let size;
  try {
    size = await callWorker('ringtoneSize', {count, rate});
  } catch (e) {
    if (asked === sizes) shown.textContent = duration;
    return;
  }
  if (asked !== sizes) return;
  shown.textContent = 'The MMF file: ' + duration + ', ' + size.toLocaleString('en') + ' bytes';
  $('ring-make').disabled = count === 0;
}

// A result goes as soon as what it was made of changes.
function clearMade() {
  ring.made = null;
  for (const id of ['ring-made', 'ring-pack-result']) {
    $(id).hidden = true;
    $(id).replaceChildren();
    $(id).classList.remove('failed');
  }
  $('ring-pack-form').hidden = true;
}

// ---- Making.

// The song's samples from `from` to `to` (in its samples, held to it), as
// the browser would give them to one channel: a stereo song mixed here (as
// Web Audio mixes it), others left for the browser to mix.
function songPart(buffer, from, to) {
  const first = Math.max(0, from);
  const last = Math.min(buffer.length, to);
  const channels = Array.from({length: buffer.numberOfChannels},
                              (_, i) => buffer.getChannelData(i).subarray(first, last));
  if (channels.length !== 2) return {first, channels: channels.map((channel) => channel.slice())};
  const [left, right] = channels;
  const mixed = new Float32Array(last - first);
  for (let i = 0; i < mixed.length; ++i) mixed[i] = 0.5 * (left[i] + right[i]);
  return {first, channels: [mixed]};
}

// The part chosen, kept below the limit of `rate` by our filter (in the
// worker) where the rate is lower than the song's, since not every
// browser's resampler takes out what would fold back (Chromium's does not):
// a buffer of the part with a margin either side, each sample at its time,
// and where the part begins in it.
async function bandLimitedPart(buffer, {start, length, rate}, signal, told) {
  const songRate = buffer.sampleRate;
  // The filter's reach, and the browser's resampler's beyond it.
  const margin = bandLimitTaps(songRate, rate).length + Math.ceil(songRate / 50);
  const {first, channels} = songPart(buffer, Math.floor(start * songRate) - margin,
                                     Math.ceil((start + length) * songRate) + margin);
  const kept = await callWorker('bandLimit', {channels, songRate, rate},
                                {signal, onProgress: ({done, total}) => told(done / total)});
  const part = new AudioBuffer({numberOfChannels: kept.length, length: Math.max(1, kept[0].length),
                                sampleRate: songRate});
  kept.forEach((channel, i) => part.copyToChannel(channel, i));
  return {part, offset: start - first / songRate};
}

// The part chosen, mixed to one channel and brought to `rate` by the
// browser's own resampler, kept first below the rate's limit. Browsers
// need take no rate below 8000: where one refuses the rate, the part is
// rendered at twice it and halved here.
async function renderPart(buffer, {start, length, rate}, signal) {
  const words = 'Bringing the sound to ' + rate + ' Hz...';
  // The share of the progress that the filter has, of the half to here.
  const filtering = rate < buffer.sampleRate ? 0.25 : 0;
  let source = {part: buffer, offset: start};
  if (filtering > 0) {
    source = await bandLimitedPart(buffer, {start, length, rate}, signal,
                                   (done) => showProgress(words, done * filtering));
  }
  let factor = 1;
  let context;
  for (;;) {
    const frames = Math.max(1, Math.round(length * rate * factor));
    try {
      context = new OfflineAudioContext(1, frames, rate * factor);
      break;
    } catch (e) {
      if (factor === 2) throw e;
      factor = 2;
    }
  }
  const player = context.createBufferSource();
  player.buffer = source.part;
  player.connect(context.destination);
  player.start(0, source.offset, length);
  // The rendering is told in tenths, and stopped between them, where the
  // browser can suspend it (Firefox cannot).
  const total = context.length / context.sampleRate;
  for (let tenth = 1; tenth < 10 && typeof context.suspend === 'function'; ++tenth) {
    context.suspend((total * tenth) / 10).then(() => {
      if (signal.aborted) return;  // never resumed: the rendering is left
      showProgress(words, filtering + ((0.5 - filtering) * tenth) / 10);
      context.resume();
    }).catch(() => {});
  }
  const rendered = await unlessStopped(context.startRendering(), signal);
  const samples = rendered.getChannelData(0);
  return factor === 1 ? samples : halved(samples, Math.round(length * rate));
}

async function makeRingtone() {
  if (!ring.song) return;
  stopRingtone();
  clearMade();
  const song = ring.song;
  const choice = ringChoice();
  if (choice.count === 0) return;
  const work = beginWork('Bringing the sound to ' + choice.rate + ' Hz...');
  work.making = true;
  const inputs = ring.inputs;
  $('ring-make').disabled = true;
  let mmf;
  try {
    const samples = await renderPart(song.buffer, choice, work.signal);
    showProgress('Coding the sound...', null);
    ({mmf} = await callWorker('makeRingtone', {
      samples, rate: choice.rate, fadeIn: choice.fadeIn, fadeOut: choice.fadeOut,
    }, {
      signal: work.signal,
      onProgress: ({done, total}) => showProgress('Coding the sound...',
                                                  total ? 0.5 + done / total / 2 : null),
    }));
  } catch (e) {
    if (!endWork(work)) return;
    if (isAbort(e)) return;
    madeFailed('No MMF file was made: ' + (e?.message ?? e));
    return;
  }
  if (!endWork(work)) return;
  if (ring.song !== song || ring.inputs !== inputs) return;
  const named = songBase(song.name) + '.mmf';
  const name = savable(named) ? named : 'ringtone.mmf';
  ring.made = {mmf: new File([mmf], name), name, choice};
  const shown = $('ring-made');
  shown.replaceChildren(
      element('p', {class: 'status'}, 'Made ', nameOf(name), ': ' +
              seconds(choice.count / choice.rate) + ' at ' + choice.rate + ' Hz, ' +
              mmf.length.toLocaleString('en') + ' bytes'),
      element('div', {class: 'buttons'}, listenButton(), saveLink(mmf, name, 'Save the MMF file')));
  shown.hidden = false;
  fillRingEncodings();
  $('ring-pack-form').hidden = false;
}

function madeFailed(words) {
  const shown = $('ring-made');
  shown.replaceChildren(element('p', {class: 'status'}, 'Not made'),
                        element('p', {class: 'plain'}, words));
  shown.classList.add('failed');
  shown.hidden = false;
}

// ---- Listening: our MMF file, decoded as the phone will.

// What "Listen" plays, for those who check the page: its rate, how many
// times each sample is given, and its pieces' buffers while they are few.
window.tunepakLastRingtone = null;

function stopRingtone() {
  const player = ring.player;
  if (!player) return;
  ring.player = null;
  player.stop();
  player.button.textContent = 'Listen';
}

// Plays the made MMF file's wave as the Inspect view plays a sound.
async function listenTo(made, button) {
  const cannot = (words) => button.replaceWith(element('p', {class: 'plain'}, words));
  let wave = null;
  try {
    wave = await callWorker('ringtoneWave', {mmf: made.mmf});
  } catch (e) {
    // told below
  }
  if (ring.made !== made) return;
  if (!wave) return cannot('This sound cannot be played here.');
  const times = playableTimes(wave.rate, cannot);
  if (!times) return;
  stopRingtone();
  const player = {button, stop: () => {}};
  ring.player = player;
  button.textContent = 'Stop';
  const shown = {rate: wave.rate, times, pieces: [], done: false};
  window.tunepakLastRingtone = shown;
  await playWave(made.mmf, wave, times, player, shown);
  if (ring.player === player) {
    ring.player = null;
    button.textContent = 'Listen';
  }
}

function listenButton() {
  const button = element('button', {type: 'button', 'aria-label': 'Listen to the MMF file'},
                         'Listen');
  button.addEventListener('click', () => {
    const again = ring.player?.button === button;
    stopRingtone();
    if (!again && ring.made) listenTo(ring.made, button);
  });
  return button;
}

// ---- Packing what was made.

let ringMemo = null;  // the memo.txt chosen, as a File

// The outcome as the Pack view shows it: what tunepak printed, and the CVD
// file or the plain words on why there is none.
function ringPackResult(failed, ...children) {
  const shown = $('ring-pack-result');
  shown.replaceChildren(...children);
  shown.classList.toggle('failed', failed);
  shown.hidden = false;
}

// Changes to the name, its encoding and the memo, counted: a packing's
// outcome belongs to them as they were.
let packInputs = 0;
function packInputsChanged() {
  ++packInputs;
  $('ring-pack-result').hidden = true;
  $('ring-pack-result').replaceChildren();
}

async function packRingtone(event) {
  event.preventDefault();
  const made = ring.made;
  if (!made) return;
  const asked = packInputs;
  const still = () => ring.made === made && packInputs === asked;
  const refused = (words) => ringPackResult(true, element('p', {class: 'status'}, 'Not packed'),
                                            element('p', {class: 'plain'}, words));
  const encoding = $('ring-encoding').value;
  const typed = $('ring-bell-name').value;
  if (typed.includes('\0')) {
    return refused('The name holds a NUL character, which no name on a command line can hold.');
  }
  if (/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/.test(typed)) {
    return refused('The name holds half a character (a lone surrogate).');
  }
  const button = $('ring-pack-button');
  button.disabled = true;
  let result;
  try {
    const name = await callWorker('encode', {encoding, text: typed});
    if (!still()) return;
    if (name === null) {
      refused('The name has a character that ' + encoding + ' cannot hold. ' +
              'Choose the encoding of your phone, or leave the character out.');
      return;
    }
    result = await callWorker('pack', {name, mmf: made.mmf, memo: ringMemo, cvdName: ''});
    if (!still()) return;
    if (result.cvd) {
      const formed = await callWorker('formName', {name: made.name});
      if (!still()) return;
      result.saved = formed.slice(formed.lastIndexOf('/') + 1);
    }
  } catch (e) {
    if (still()) refused('The browser could not run the program: ' + (e?.message ?? e));
    return;
  } finally {
    button.disabled = false;
  }
  const printedWords = printed(result.output + result.error);
  if (!result.cvd) {
    ringPackResult(true, element('p', {class: 'status'}, 'Not packed'),
                   element('p', {class: 'plain'}, result.plain), printedWords);
    return;
  }
  ringPackResult(false,
                 element('p', {class: 'status'}, 'Packed: ', nameOf(result.saved), ', ' +
                         result.cvd.size.toLocaleString('en') + ' bytes'),
                 printedWords,
                 element('div', {class: 'buttons'}, saveLink(result.cvd, result.saved)));
}

// The encodings are the Pack view's, once the page has them.
function fillRingEncodings() {
  const ours = $('ring-encoding');
  const theirs = $('store-encoding');
  if (ours.options.length === theirs.options.length) return;
  ours.replaceChildren(...Array.from(theirs.options, (option) => option.cloneNode(true)));
}

// ---- Setting the view up.

function startRingtoneView() {
  // Firefox gives a reloaded page the fields' old values, a song unread.
  $('song-file').value = '';
  dropZone($('song-drop'), $('song-file'), chooseSong);
  $('song-stop').addEventListener('click', () => {
    ring.work?.controller.abort();
  });
  for (const id of ['ring-start', 'ring-length', 'ring-fade-in', 'ring-fade-out', 'ring-rate']) {
    $(id).addEventListener('input', choiceChanged);
    $(id).addEventListener('change', choiceChanged);
  }
  $('ring-make').addEventListener('click', makeRingtone);
  $('ring-pack-form').addEventListener('submit', packRingtone);
  $('ring-bell-name').addEventListener('input', packInputsChanged);
  $('ring-encoding').addEventListener('change', packInputsChanged);
  $('ring-memo-file').addEventListener('change', () => {
    ringMemo = $('ring-memo-file').files[0] ?? null;
    $('ring-memo-chosen').replaceChildren(
        ...(ringMemo ? [nameOf(ringMemo.name), ' is packed as the memo, byte for byte'] : []));
    packInputsChanged();
  });
  $('show-ringtone').addEventListener('click', () => {
    fillRingEncodings();
    drawWave();
  });
  for (const id of ['show-pack', 'show-inspect', 'show-help']) {
    $(id).addEventListener('click', stopRingtone);
  }
  new ResizeObserver(() => drawWave()).observe($('song-wave'));
  dragOnWave();
}

startRingtoneView();
