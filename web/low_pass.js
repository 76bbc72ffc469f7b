// The ringtone view's low-pass filters: Kaiser-windowed sincs, for the
// halving of a rate and for keeping a song below a lower rate's limit
// before the browser resamples it. Run in the page and in its worker.
'use strict';

// Made of arithmetic and square roots alone, which every browser rounds
// alike (the sines and the Bessel function by their series), so that a
// part is filtered to the same samples everywhere.

// sin(2π·turns), by its series over the first quarter turn.
function sineOfTurns(turns) {
  let quarter = turns - Math.floor(turns);
  let sign = 1;
  if (quarter >= 0.5) {
    quarter -= 0.5;
    sign = -1;
  }
  if (quarter > 0.25) quarter = 0.5 - quarter;
  const x = 2 * Math.PI * quarter;
  let term = x;
  let sum = x;
  for (let k = 1; k < 14; ++k) {
    term *= -(x * x) / ((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sign * sum;
}

// The modified Bessel function I0, by its series.
function besselI0(x) {
  let sum = 1;
  let term = 1;
  for (let k = 1; k < 64; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// The taps of a low-pass filter cut at `cutoff` (of the sample rate): the
// middle one, then those `k` samples either side of it, 1 to `reach`,
// tapered by a Kaiser window of `beta`, and their sum 1.
function lowPassTaps(cutoff, reach, beta) {
  const taps = new Float64Array(reach + 1);
  taps[0] = 2 * cutoff;
  let gain = taps[0];
  for (let k = 1; k <= reach; ++k) {
    const place = k / (reach + 1);
    const taper = besselI0(beta * Math.sqrt(1 - place * place)) / besselI0(beta);
    taps[k] = (sineOfTurns(cutoff * k) / (Math.PI * k)) * taper;
    gain += 2 * taps[k];
  }
  return taps.map((tap) => tap / gain);
}

// The half-band filter that halves a rate: every even tap but the middle
// one is nothing. Against the lower rate's limit (half of it), the sound is
// kept whole up to 0.96 of it, halved at it (-6 dB) and all but gone from
// 1.05 of it (-70 dB).
const kHalfBandReach = 99;
const halfBandTaps = lowPassTaps(0.25, kHalfBandReach, 8);

// `count` samples at half the rate of `samples`, the ith of the time of
// their (2i)th, after the filter above: what would fold back from above
// the lower rate's limit is taken out first. Beyond the part is silence.
function halved(samples, count) {
  const taken = new Float32Array(count);
  const at = (j) => (j >= 0 && j < samples.length ? samples[j] : 0);
  for (let i = 0; i < count; ++i) {
    const middle = 2 * i;
    let sum = halfBandTaps[0] * at(middle);
    for (let k = 1; k <= kHalfBandReach; k += 2) {
      sum += halfBandTaps[k] * (at(middle - k) + at(middle + k));
    }
    taken[i] = sum;
  }
  return taken;
}

// What a sound at `songRate` keeps of itself to be brought to `rate`: flat
// to 0.45 of the lower rate, at least 60 dB down from its limit (0.5 of
// it), designed for 70 dB by Kaiser's rule for the band between.
const kBandAttenuation = 70;
function bandLimitTaps(songRate, rate) {
  const width = (0.05 * rate) / songRate;
  const reach = Math.ceil((kBandAttenuation - 8) / (2.285 * 2 * Math.PI * width) / 2);
  const beta = 0.1102 * (kBandAttenuation - 8.7);
  return lowPassTaps((0.475 * rate) / songRate, reach, beta);
}

// A fast Fourier transform of `size` (a power of two), in place on the
// real and imaginary parts; its twiddles by sineOfTurns, as everything here.
function fourierTransform(size) {
  const cosines = new Float64Array(size / 2);
  const sines = new Float64Array(size / 2);
  for (let k = 0; k < size / 2; ++k) {
    cosines[k] = sineOfTurns(k / size + 0.25);
    sines[k] = -sineOfTurns(k / size);
  }
  const reversed = new Uint32Array(size);
  for (let i = 1, bit = size >> 1, j = 0; i < size; ++i) {
    let mask = bit;
    for (; j & mask; mask >>= 1) j ^= mask;
    j |= mask;
    reversed[i] = j;
  }
  return (re, im) => {
    for (let i = 0; i < size; ++i) {
      const j = reversed[i];
      if (j <= i) continue;
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
    for (let half = 1; half < size; half *= 2) {
      const step = size / (2 * half);
      for (let from = 0; from < size; from += 2 * half) {
        for (let k = 0; k < half; ++k) {
          const c = cosines[k * step];
          const s = sines[k * step];
          const a = from + k;
          const b = a + half;
          const real = re[b] * c - im[b] * s;
          const imaginary = re[b] * s + im[b] * c;
          re[b] = re[a] - real;
          im[b] = im[a] - imaginary;
          re[a] += real;
          im[a] += imaginary;
        }
      }
    }
  };
}

// `samples` after the filter of `taps`, each at its own time (beyond them
// is silence); `told(done, total)` now and then. The convolution is done
// by blocks in the frequency domain (overlap-save), two blocks at a time
// as the real and imaginary parts, since the filter is real.
function filtered(samples, taps, told = () => {}) {
  const reach = taps.length - 1;
  const span = 2 * reach + 1;
  let size = 4096;
  while (size < 8 * span) size *= 2;
  const step = size - span + 1;  // the samples that a block gives
  const transform = fourierTransform(size);
  const filterRe = new Float64Array(size);
  const filterIm = new Float64Array(size);
  for (let j = 0; j < span; ++j) filterRe[j] = taps[Math.abs(j - reach)];
  transform(filterRe, filterIm);
  const out = new Float32Array(samples.length);
  const re = new Float64Array(size);
  const im = new Float64Array(size);
  // A block's input: from `reach` before the first sample it gives.
  const fill = (into, first) => {
    for (let i = 0; i < size; ++i) {
      const j = first - reach + i;
      into[i] = j >= 0 && j < samples.length ? samples[j] : 0;
    }
  };
  const take = (from, first) => {
    const count = Math.min(step, samples.length - first);
    for (let m = 0; m < count; ++m) out[first + m] = from[m + span - 1] / size;
  };
  for (let first = 0; first < samples.length; first += 2 * step) {
    fill(re, first);
    fill(im, first + step);
    transform(re, im);
    // Times the filter's, conjugated, for the inverse by the same transform.
    for (let i = 0; i < size; ++i) {
      const real = re[i] * filterRe[i] - im[i] * filterIm[i];
      const imaginary = re[i] * filterIm[i] + im[i] * filterRe[i];
      re[i] = real;
      im[i] = -imaginary;
    }
    transform(re, im);
    take(re, first);
    // The conjugate's imaginary part, negated back.
    for (let i = 0; i < size; ++i) im[i] = -im[i];
    if (first + step < samples.length) take(im, first + step);
    told(Math.min(samples.length, first + 2 * step), samples.length);
  }
  return out;
}

// The channels of a song at `songRate`, each kept below the limit of
// `rate`.
function bandLimited({channels, songRate, rate}, told = () => {}) {
  const taps = bandLimitTaps(songRate, rate);
  const total = channels.reduce((sum, channel) => sum + channel.length, 0);
  let before = 0;
  return channels.map((channel) => {
    const done = filtered(channel, taps, (at) => told(before + at, total));
    before += channel.length;
    return done;
  });
}
