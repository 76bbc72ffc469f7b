// Times packing in tunepak.html: for each MMF file, the median time from
// "Pack" to the CVD file offered for saving, as the page measures it (the
// module's packing, the CVD file's Blob of its bytes and a slice of the
// MMF file, that Blob whole in the browser's store), over a number of runs; each run in a page loaded anew. The last
// run's CVD file is saved into FOLDER for the caller to check. Prints one line of JSON: file to milliseconds.
// Run as: node page_bench.js PAGE FOLDER RUNS MMF...
// With --list, times listing the CVD files given instead, all at once, as
// a choice of them in the page (each file read, listed, shown as a card),
// and listing them again in another encoding: prints {"list":
// milliseconds, "relist": milliseconds}, the medians over the runs.
// Run as: node page_bench.js PAGE FOLDER RUNS --list CVD...
// With --memory, the page's peak memory (the browser's processes' resident
// memory, beyond the page at rest) as it lists the CVD file given, saves
// its sound and plays it, and as it packs the MMF file given, up to the CVD
// file offered: prints {"list": MiB, "save": MiB, "play": MiB, "pack": MiB,
// "packed": the CVD file's size in MiB}.
// Run as: node page_bench.js PAGE FOLDER 1 --memory CVD MMF
// With --ringtone, times the worker's making of a ring (makeRingtone, the
// ADPCM encoder at its widths) of the 32-bit float samples of SAMPLES at
// RATE, without fades: prints {"milliseconds": median}, and saves the last
// MMF file as FOLDER/ringtone.mmf for the caller to check.
// Run as: node page_bench.js PAGE FOLDER RUNS --ringtone RATE SAMPLES
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const {openBrowser, openPage, downloaded, idle, pack, typeInto} = require('./page_harness.js');

// The resident memory of the process `pid` and all below it, in bytes.
function treeMemory(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch (e) {
      // gone meanwhile
    }
  }
  let total = 0;
  const pending = [pid];
  while (pending.length) {
    const each = pending.pop();
    try {
      const status = fs.readFileSync(`/proc/${each}/status`, 'utf8');
      total += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0) * 1024;
    } catch (e) {
      // gone meanwhile
    }
    pending.push(...(children.get(each) ?? []));
  }
  return total;
}

// The peak of the browser's memory while `work` runs, beyond `rest`, in MiB.
async function peakDuring(pid, rest, work) {
  let peak = 0;
  const sample = () => {
    peak = Math.max(peak, treeMemory(pid));
  };
  const sampler = setInterval(sample, 20);
  try {
    await work();
  } finally {
    clearInterval(sampler);
  }
  sample();
  return Math.max(0, peak - rest) / (1 << 20);
}

async function measureMemory(browser, opened, cvd, mmf) {
  const {page} = opened;
  const pid = browser.process().pid;
  await page.click('#show-inspect');
  await page.evaluate(() => window.tunepakJobs());
  const rest = treeMemory(pid);
  const list = await peakDuring(pid, rest, async () => {
    await (await page.$('#cvd-files')).uploadFile(cvd);
    await page.waitForSelector('#inspect-results article', {timeout: 0});
  });
  const save = await peakDuring(pid, rest, async () => {
    const [button] = await page.$$('xpath/.//button[text()="Save the sound"]');
    await button.click();
    await page.waitForSelector('#inspect-results a.save', {timeout: 0});
  });
  const play = await peakDuring(pid, rest, async () => {
    const [button] = await page.$$('xpath/.//button[text()="Play"]');
    if (!button) throw new Error('the page offers no Play for ' + cvd);
    await button.click();
    // Begun, with the pieces ahead of the one playing decoded.
    await page.waitForFunction(() => window.tunepakLastSound?.pieces?.length >= 3 ||
                                     document.querySelector('.buttons .plain') !== null,
                               {timeout: 0});
    if (await page.$('.buttons .plain')) throw new Error('the page did not play ' + cvd);
    await page.evaluate(() => stopSound());
  });
  // Packing, from a page loaded anew, which holds nothing of the above.
  await page.reload();
  await page.waitForSelector('body[data-ready]');
  await (await page.$('#mmf-file')).uploadFile(mmf);
  await typeInto(page, '#bell-name', 'Bell');
  await idle(page);
  const packRest = treeMemory(pid);
  const pack = await peakDuring(pid, packRest, async () => {
    await page.click('#pack-button');
    await page.waitForSelector('#pack-result:not([hidden])', {timeout: 0});
  });
  const status = await page.$eval('#pack-result .status', (shown) => shown.textContent);
  const packed = Number(/, (\d+) bytes$/.exec(status)?.[1]);
  if (!packed) throw new Error('the page did not pack ' + mmf + ': ' + status);
  return {list, save, play, pack, packed: packed / (1 << 20)};
}

async function timeRingtone(opened, folder, runs, rate, file) {
  const bytes = fs.readFileSync(file);
  const samples = Array.from(new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4));
  const each = [];
  let mmf = null;
  for (let run = 0; run < runs; ++run) {
    const made = await opened.page.evaluate(async (samples, rate) => {
      const floats = Float32Array.from(samples);
      const started = performance.now();
      const {mmf} = await callWorker('makeRingtone', {samples: floats, rate});
      return {milliseconds: performance.now() - started, mmf: Array.from(mmf)};
    }, samples, rate);
    each.push(made.milliseconds);
    mmf = made.mmf;
  }
  fs.writeFileSync(path.join(folder, 'ringtone.mmf'), Buffer.from(mmf));
  each.sort((a, b) => a - b);
  return {milliseconds: each[Math.floor(each.length / 2)]};
}

(async () => {
  const [page, folder, runs, ...mmfs] = process.argv.slice(2);
  const browser = await openBrowser(path.resolve(folder));
  try {
    const opened = await openPage(browser, page, path.resolve(folder));
    if (mmfs[0] === '--memory') {
      console.log(JSON.stringify(await measureMemory(browser, opened, path.resolve(mmfs[1]),
                                                     path.resolve(mmfs[2]))));
      return;
    }
    if (mmfs[0] === '--ringtone') {
      console.log(JSON.stringify(await timeRingtone(opened, folder, Number(runs), Number(mmfs[1]),
                                                    path.resolve(mmfs[2]))));
      return;
    }
    if (mmfs[0] === '--list') {
      const files = mmfs.slice(1).map((cvd) => ({name: path.basename(cvd),
                                                  bytes: Array.from(fs.readFileSync(cvd))}));
      const each = [];
      const again = [];
      for (let run = 0; run < Number(runs); ++run) {
        const [list, relist] = await opened.page.evaluate(async (files) => {
          const chosen = files.map(({name, bytes}) => new File([new Uint8Array(bytes)], name));
          const started = performance.now();
          await inspectFiles(chosen);
          const listed = performance.now();
          const encoding = document.getElementById('read-encoding');
          encoding.value = encoding.value === 'CP932' ? 'CP949' : 'CP932';
          await showInspected();
          return [listed - started, performance.now() - listed];
        }, files);
        each.push(list);
        again.push(relist);
      }
      const cards = await opened.page.$$eval('#inspect-results article', (all) => all.length);
      if (cards !== files.length) throw new Error(`${cards} cards for ${files.length} files`);
      const median = (times) => times.sort((a, b) => a - b)[Math.floor(times.length / 2)];
      console.log(JSON.stringify({list: median(each), relist: median(again)}));
      return;
    }
    const times = {};
    for (const mmf of mmfs) {
      const each = [];
      for (let run = 0; run < Number(runs); ++run) {
        const result = await pack(opened.page, {mmf: path.resolve(mmf), name: 'Bell'});
        if (result.failed) throw new Error(`${mmf}: ${result.printed}`);
        each.push(result.milliseconds);
      }
      await opened.page.click('#pack-result a.save');
      const cvd = path.basename(mmf).replace(/\.[^.]*$/, '') + '.cvd';
      fs.writeFileSync(path.join(folder, cvd), await downloaded(folder, cvd));
      each.sort((a, b) => a - b);
      times[mmf] = each[Math.floor(each.length / 2)];
    }
    console.log(JSON.stringify(times));
  } finally {
    await browser.close();
  }
})().catch((error) => {
  console.error(String(error));
  process.exit(1);
});
