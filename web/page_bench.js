// Times packing in tunepak.html: for each MMF file, the median time from
// "Pack" to the CVD file offered for saving, as the page measures it (the
// files put into the module's memory, the packing, the CVD file taken
// back), over a number of runs; each run in a page loaded anew. The last
// run's CVD file is saved into FOLDER for the caller to check. Prints one line of JSON: file to milliseconds.
// Run as: node page_bench.js PAGE FOLDER RUNS MMF...
// With --list, times listing the CVD files given instead, all at once, as
// a choice of them in the page (each file read, listed, shown as a card):
// prints {"list": milliseconds}, the median over the runs.
// Run as: node page_bench.js PAGE FOLDER RUNS --list CVD...
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const {openBrowser, openPage, downloaded, pack} = require('./page_harness.js');

(async () => {
  const [page, folder, runs, ...mmfs] = process.argv.slice(2);
  const browser = await openBrowser();
  try {
    const opened = await openPage(browser, page, path.resolve(folder));
    if (mmfs[0] === '--list') {
      const files = mmfs.slice(1).map((cvd) => ({name: path.basename(cvd),
                                                  bytes: Array.from(fs.readFileSync(cvd))}));
      const each = [];
      for (let run = 0; run < Number(runs); ++run) {
        each.push(await opened.page.evaluate(async (files) => {
          const chosen = files.map(({name, bytes}) => new File([new Uint8Array(bytes)], name));
          const started = performance.now();
          await inspectFiles(chosen);
          return performance.now() - started;
        }, files));
      }
      const cards = await opened.page.$$eval('#inspect-results article', (all) => all.length);
      if (cards !== files.length) throw new Error(`${cards} cards for ${files.length} files`);
      each.sort((a, b) => a - b);
      console.log(JSON.stringify({list: each[Math.floor(each.length / 2)]}));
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
