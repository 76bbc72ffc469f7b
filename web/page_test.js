// The test of tunepak.html in headless Chromium, or in Firefox with
// TUNEPAK_BROWSER=firefox (exit status 77, skipped, where there is none),
// opened from file://: what
// the page packs, lists and takes out is compared byte for byte with what
// the native programs make of the same inputs, its sounds with ffmpeg's
// decoding, and it must make no request beyond its own file.
// Run as: node page_test.js PAGE NATIVE_TUNEPAK NATIVE_CVDINFO [SCREENSHOTS]
'use strict';

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {execFileSync, spawnSync} = require('node:child_process');
const {after, before, describe, test} = require('node:test');
const {kBrowser, findFirefox, openBrowser, openPage, downloaded, idle, pack, typeInto} =
    require('./page_harness.js');

if (kBrowser === 'firefox' && findFirefox() === null) {
  console.log('skipped: no Firefox (firefox-esr) to drive the page in');
  process.exit(77);
}

const [pageFile, nativeTunepak, nativeCvdinfo, screenshots] =
    process.argv.slice(2).map((arg) => path.resolve(arg));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tunepak-page-'));
const downloads = path.join(work, 'downloads');
fs.mkdirSync(downloads);

let browser;
let opened;  // the page, its requests and its errors
before(async () => {
  browser = await openBrowser(downloads);
  opened = await openPage(browser, pageFile, downloads);
});
after(async () => {
  await browser?.close();
  fs.rmSync(work, {recursive: true, force: true});
});

// A folder of its own for each run of a native program, with `files`.
let folders = 0;
function folderWith(files) {
  const folder = path.join(work, 'case' + ++folders);
  fs.mkdirSync(folder);
  for (const [name, bytes] of Object.entries(files)) {
    fs.writeFileSync(path.join(folder, name), bytes);
  }
  return folder;
}

// Runs a native program in `folder`. Arguments are bytes or strings; bytes
// that are no UTF-8 go through the shell's printf, since a child's
// arguments are strings here.
// What a user may do to a chosen file behind the page's back.
const kFileChanges = {
  rewritten: (file) => {
    const bytes = fs.readFileSync(file);
    bytes[bytes.length - 1] ^= 1;
    fs.writeFileSync(file, bytes);
  },
  grown: (file) => fs.appendFileSync(file, Buffer.from('more')),
  cut: (file) => fs.truncateSync(file, fs.statSync(file).size - 10),
  removed: (file) => fs.rmSync(file),
};

function runNative(program, args, folder) {
  const octal = (bytes) => Array.from(bytes, (b) => '\\0' + b.toString(8).padStart(3, '0')).join('');
  const script = 'p=$1; shift; set -- ' +
                 args.map((_, i) => `"$(printf '%b' "$${i + 1}")"`).join(' ') +
                 '; exec "$p" "$@"';
  const result = spawnSync('/bin/sh', ['-c', script, 'sh', program,
                                       ...args.map((arg) => octal(Buffer.from(arg)))],
                           {cwd: folder});
  return {status: result.status, output: result.stdout, error: result.stderr};
}

// What a program printed, as the page shows it: UTF-8, leading line ends
// dropped.
const shown = (result) => (result.output.toString() + result.error.toString()).replace(/^\n+/, '');

// `text` in `encoding`, by iconv.
const iconv = (text, encoding) => execFileSync('iconv', ['-f', 'UTF-8', '-t', encoding],
                                               {input: text});

const kMmf = Buffer.concat([Buffer.from('MMMD'), Buffer.alloc(60, 0), Buffer.from([0xff, 0x80])]);

describe('packing', () => {
  // Each case: the files on the disk, what is typed and chosen, and the
  // arguments that the command line takes for the same.
  const kanji = '着信音'.repeat(6) + '鈴';  // 19 characters, 38 bytes in Shift_JIS
  const cases = [
    {title: 'a plain name', mmf: 'song.mmf', name: 'Bell'},
    {title: 'a name of 39 bytes', mmf: 'song.mmf', name: 'N'.repeat(39)},
    {title: 'a Shift_JIS name of 39 bytes', mmf: 'song.mmf', name: kanji + 'A',
     encoding: 'CP932'},
    {title: 'a Korean name looked up', mmf: 'song.mmf', name: '벨소리', encoding: 'CP949'},
    {title: 'a Chinese name looked up', mmf: 'song.mmf', name: '铃声', encoding: 'CP936'},
    {title: 'a typed memo', mmf: 'song.mmf', name: 'Bell', memoText: 'ご機嫌よう',
     encoding: 'CP932'},
    {title: 'a memo.txt as it is', mmf: 'song.mmf', name: 'Bell',
     memo: Buffer.from('line 1\r\nline 2 \xff\x00 end\r\n', 'latin1')},
    {title: 'a name given to the CVD file', mmf: 'song.mmf', name: 'Bell', cvdName: 'Ringer.x.mmf'},
    {title: 'an empty MMF file', mmf: 'empty.mmf', mmfBytes: Buffer.alloc(0), name: 'Nothing',
     warning: /^empty\.mmf is empty; packed as it is$/},
    {title: 'data that are no SMAF', mmf: 'song.wav', mmfBytes: Buffer.from('RIFF....WAVEfmt '),
     name: 'Wave', warning: /^song\.wav does not look like SMAF \(it begins "RIFF"\)/},
    {title: 'a name beyond ASCII in UTF-8', mmf: 'song.mmf', name: '着信音',
     warning: /not in UTF-8.*choose Shift_JIS \(CP932\)/},
    {title: 'a Korean name in UTF-8', mmf: 'song.mmf', name: '벨소리',
     warning: /choose EUC-KR \(CP949\)/},
    {title: 'an MMF file called memo.txt, with no memo', mmf: 'memo.txt', name: 'Bell',
     nativeMmf: 'song.mmf', cvdName: 'memo.cvd'},
    {title: 'an MMF file called memo.txt, and a memo', mmf: 'memo.txt', name: 'Bell',
     nativeMmf: 'song.mmf', cvdName: 'memo.cvd', memo: Buffer.from('The memo\n')},
    {title: 'an empty name', mmf: 'song.mmf', name: ''},
    {title: 'an odd file name', mmf: 'my song (1) 着信.mmf', name: 'Bell'},
    {title: 'a name of 40 bytes', mmf: 'song.mmf', name: 'N'.repeat(40), refused: true},
    {title: 'a Shift_JIS name of 40 bytes', mmf: 'song.mmf', name: kanji + '鈴',
     encoding: 'CP932', refused: true},
    {title: 'a CVD file as its own input', mmf: 'bell.cvd', name: 'Bell', refused: true},
    {title: 'no base for the CVD file', mmf: 'song.mmf', name: 'Bell', cvdName: '...',
     refused: true},
    {title: 'a CVD file name too long', mmf: 'song.mmf', name: 'Bell',
     cvdName: 'x'.repeat(300), refused: true},
    {title: 'a CVD file in a folder that is not there', mmf: 'song.mmf', name: 'Bell',
     cvdName: 'no/such.cvd', refused: true},
    {title: 'a CVD file in a folder that is the MMF file', mmf: 'song.mmf', name: 'Bell',
     cvdName: 'song.mmf/x.cvd', refused: true},
    {title: 'a CVD file in a folder that is the memo', mmf: 'song.mmf', name: 'Bell',
     memoText: 'Memo', cvdName: './memo.txt/../x.cvd', refused: true},
    {title: 'the MMF file as the CVD file by another path', mmf: 'bell.cvd', name: 'Bell',
     cvdName: './bell.cvd', refused: true},
  ];
  for (const c of cases) {
    test(c.title, async () => {
      const encoding = c.encoding ?? 'UTF-8';
      const mmfBytes = c.mmfBytes ?? kMmf;
      const memo = c.memo ?? (c.memoText ? iconv(c.memoText, encoding) : null);
      // The page has no folder: only the memo field gives a memo, and an
      // MMF file called memo.txt is no memo; the native run's is renamed.
      const disk = folderWith({[c.mmf]: mmfBytes, ...(c.memo ? {'chosen-memo.txt': memo} : {})});
      const nativeMmf = c.nativeMmf ?? c.mmf;
      const inputs = {[nativeMmf]: mmfBytes, ...(memo ? {'memo.txt': memo} : {})};

      const result = await pack(opened.page, {
        mmf: path.join(disk, c.mmf), name: c.name, encoding, memoText: c.memoText ?? '',
        memoFile: c.memo ? path.join(disk, 'chosen-memo.txt') : null, cvdName: c.cvdName ?? '',
      });
      const native = folderWith(inputs);
      const args = [iconv(c.name, encoding), nativeMmf, ...(c.cvdName ? [c.cvdName] : [])];
      const expected = runNative(nativeTunepak, args, native);
      const said = (text) => text.replaceAll(nativeMmf, c.mmf);
      assert.equal(result.printed, said(shown(expected)));
      assert.equal(result.failed, expected.status !== 0);
      // A warning of its own, apart from the green "Packed".
      assert.equal(result.warned, Boolean(c.warning));
      if (c.warning) {
        assert.match(result.status, /^Packed, with a warning: /);
        assert.ok(result.warnings.some((words) => c.warning.test(words)), result.warnings.join('|'));
      } else {
        assert.deepEqual(result.warnings, []);
      }
      if (c.refused) {
        assert.equal(result.saves, null);
        assert.notEqual(expected.status, 0);
        assert.ok(result.plain.length > 0);
        return;
      }
      assert.equal(expected.status, 0);
      const cvdName = fs.readdirSync(native).find((name) => name.endsWith('.cvd'));
      assert.equal(result.saves, cvdName);
      assert.equal(result.formed, 'To be saved as ' + cvdName);
      await opened.page.click('#pack-result a.save');
      assert.deepEqual(await downloaded(downloads, cvdName),
                       fs.readFileSync(path.join(native, cvdName)));
    });
  }

  test('a character that the encoding lacks, or a NUL, is refused by the page', async () => {
    const disk = folderWith({'song.mmf': kMmf});
    for (const [name, encoding] of [['Café', 'CP932'], ['벨', 'CP1252'], ['Ωmega', 'ISO-8859-15'], ['€', 'EUC-JP']]) {
      const result = await pack(opened.page, {mmf: path.join(disk, 'song.mmf'), name, encoding});
      assert.equal(result.saves, null);
      assert.equal(result.printed, null);  // tunepak never ran
      assert.match(result.plain, new RegExp(`a character that ${encoding} cannot hold`));
    }
    // A C string ends at a NUL: such a name would be stored cut short.
    const result = await pack(opened.page, {mmf: path.join(disk, 'song.mmf'), name: 'Be\0ll'});
    assert.equal(result.saves, null);
    assert.equal(result.printed, null);
    assert.match(result.plain, /NUL/);
    // A name that the program takes but no browser saves a file under.
    const long = await pack(opened.page, {mmf: path.join(disk, 'song.mmf'), name: 'Bell',
                                          cvdName: 'x'.repeat(245)});
    assert.equal(long.saves, null);
    assert.match(long.plain, /no file under a name of more than 240 bytes/);
  });

  test('a result goes when what it was packed from changes', async () => {
    const disk = folderWith({'song.mmf': kMmf});
    const {page} = opened;
    await pack(page, {mmf: path.join(disk, 'song.mmf'), name: 'Bell'});
    assert.equal(await page.$eval('#pack-result', (result) => result.hidden), false);
    await page.type('#bell-name', 's');
    assert.equal(await page.$eval('#pack-result', (result) => result.hidden), true);
    assert.equal(await page.$('#pack-result a.save'), null);
  });

  // The CVD file offered holds the MMF file's own bytes, read only as it
  // is saved: it is saved only while the file is as it was when "Pack" was
  // pressed (its size and time, its first and last 4 KiB), checked each
  // time the link is followed; else the result goes, saying so. Chromium
  // reads no file changed since it was chosen; Firefox reads what the file
  // holds now, within the size it had (and none cut shorter), so a file
  // grown at its end still gives the CVD file as it was packed. Large
  // enough that its first and last 4 KiB are apart.
  const kLargeMmf = Buffer.concat([Buffer.from('MMMD'), crypto.randomBytes((16 << 20) + 96)]);
  for (const when of ['before the link is followed', 'after it was saved once']) {
    for (const [change, make] of Object.entries(kFileChanges)) {
      test(`a CVD file packed of an MMF file ${change} since, ${when}, saves nothing but ` +
           'what was packed', async () => {
        const disk = folderWith({'large.mmf': kLargeMmf});
        const native = folderWith({'large.mmf': kLargeMmf});
        assert.equal(runNative(nativeTunepak, ['Bell', 'large.mmf'], native).status, 0);
        const expected = fs.readFileSync(path.join(native, 'large.cvd'));
        const {page} = opened;
        const result = await pack(page, {mmf: path.join(disk, 'large.mmf'), name: 'Bell'});
        assert.equal(result.saves, 'large.cvd');
        if (when.startsWith('after')) {
          await page.click('#pack-result a.save');
          assert.deepEqual(await downloaded(downloads, 'large.cvd'), expected);
        }
        make(path.join(disk, 'large.mmf'));
        await page.click('#pack-result a.save');
        await idle(page);
        const shown = await page.$eval('#pack-result', (shown) => ({
          failed: shown.classList.contains('failed'),
          status: shown.querySelector('.status')?.textContent,
          plain: shown.querySelector('.plain')?.textContent,
          saves: shown.querySelector('a.save') !== null,
        }));
        if (kBrowser === 'firefox' && change === 'grown') {
          assert.equal(shown.saves, true);
          assert.deepEqual(await downloaded(downloads, 'large.cvd'), expected);
          return;
        }
        const unreadable = kBrowser !== 'firefox' || change === 'removed' || change === 'cut';
        assert.deepEqual(shown, {
          failed: true, status: 'Not saved', saves: false,
          plain: unreadable
            ? 'The browser can no longer read large.mmf: it was changed, moved or removed ' +
              'since it was packed. Nothing was saved: choose it again, and pack it again.'
            : 'large.mmf has changed since it was packed. Nothing was saved: pack it again.',
        });
        assert.deepEqual(fs.readdirSync(downloads), []);
      });
    }
  }

  // Chromium reads no file changed since it was chosen, and tunepak's words
  // on a file it cannot read are shown; Firefox reads what the file holds
  // when "Pack" is pressed, and packs that.
  // Nor does Firefox read a file cut shorter.
  for (const change of ['rewritten', 'cut', 'removed']) {
    test(`an MMF file ${change} before "Pack" is pressed is packed as it is then, or not at all`,
         async () => {
           const disk = folderWith({'song.mmf': kMmf});
           const {page} = opened;
           await page.reload();
           await page.waitForSelector('body[data-ready]');
           await (await page.$('#mmf-file')).uploadFile(path.join(disk, 'song.mmf'));
           await typeInto(page, '#bell-name', 'Bell');
           await idle(page);
           kFileChanges[change](path.join(disk, 'song.mmf'));
           await page.click('#pack-button');
           await page.waitForSelector('#pack-result:not([hidden])');
           const shown = await page.$eval('#pack-result', (result) => ({
             failed: result.classList.contains('failed'),
             plain: result.querySelector('.plain')?.textContent ?? '',
             printed: result.querySelector('pre')?.textContent ?? '',
             saves: result.querySelector('a.save') !== null,
           }));
           if (kBrowser === 'firefox' && change === 'rewritten') {
             assert.equal(shown.saves, true);
             const native = folderWith({'song.mmf': fs.readFileSync(path.join(disk, 'song.mmf'))});
             assert.equal(runNative(nativeTunepak, ['Bell', 'song.mmf'], native).status, 0);
             await page.click('#pack-result a.save');
             assert.deepEqual(await downloaded(downloads, 'song.cvd'),
                              fs.readFileSync(path.join(native, 'song.cvd')));
             return;
           }
           assert.deepEqual(shown, {
             failed: true, saves: false,
             plain: 'The browser could not read the MMF file or the memo any more: was it ' +
                    'changed or moved since it was chosen? Choose it again.',
             printed: shown.printed,
           });
           // tunepak's lines up to the read, its failure and the reason.
           assert.ok(shown.printed.startsWith('Write Header...\nWrite Data...\nRead Data...song.mmf'),
                     shown.printed);
           assert.ok(!shown.printed.includes('song.cvd'), shown.printed);
           assert.ok(shown.printed.endsWith('tunepak: song.mmf: the browser cannot read it any ' +
                                            'more (was it changed or moved since it was ' +
                                            'chosen?)\n'), shown.printed);
         });
  }

  // Each change of the inputs, made just as the packing's answer comes
  // back: the CVD file of the old inputs is never offered.
  for (const [what, change] of [
    ['the name typed', 'name'], ['the encoding chosen', 'encoding'], ['the memo typed', 'memo'],
    ['the CVD file named', 'cvdName'], ['another MMF file dropped', 'drop'],
  ]) {
    test(`a result goes when ${what} changes as it comes`, async () => {
      const disk = folderWith({'song.mmf': kMmf});
      const {page} = opened;
      await pack(page, {mmf: path.join(disk, 'song.mmf'), name: 'Bell'});
      await page.evaluate(async (change) => {
        const real = callWorker;
        window.callWorker = async (op, ...rest) => {
          const result = await real(op, ...rest);
          if (op !== 'pack') return result;
          const field = {name: 'bell-name', memo: 'memo-text', cvdName: 'cvd-name'}[change];
          if (field) {
            document.getElementById(field).value += 'x';
            document.getElementById(field).dispatchEvent(new Event('input', {bubbles: true}));
          } else if (change === 'encoding') {
            document.getElementById('store-encoding').value = 'CP932';
            document.getElementById('store-encoding').dispatchEvent(new Event('change'));
          } else {
            const files = new DataTransfer();
            files.items.add(new File(['MMMD'], 'other.mmf'));
            document.getElementById('mmf-drop').dispatchEvent(
                new DragEvent('drop', {dataTransfer: files, bubbles: true, cancelable: true}));
          }
          return result;
        };
        try {
          document.getElementById('pack-button').click();
          // Looked at between tasks, once what the answers began has run.
          await new Promise((resolve) => {
            const check = () => (tunepakJobs() === 0 ? resolve() : setTimeout(check, 5));
            setTimeout(check);
          });
        } finally {
          window.callWorker = real;
        }
      }, change);
      await idle(page);
      assert.equal(await page.$eval('#pack-result', (result) => result.hidden), true);
      assert.equal(await page.$('#pack-result a.save'), null);
    });
  }

  test('a packing stopped leaves no CVD file, and the page packs again', async () => {
    const disk = folderWith({'song.mmf': kMmf});
    const {page} = opened;
    await pack(page, {mmf: path.join(disk, 'song.mmf'), name: 'Bell'});
    const stopped = await page.evaluate(async () => {
      document.getElementById('pack-button').click();
      document.getElementById('pack-stop').click();
      await new Promise((resolve) => {
        const check = () => (tunepakJobs() === 0 ? resolve() : setTimeout(check, 5));
        setTimeout(check);
      });
      const result = document.getElementById('pack-result');
      return {text: result.textContent, saves: result.querySelector('a.save') !== null,
              stopShown: !document.getElementById('pack-stop').hidden};
    });
    assert.match(stopped.text, /Stopped: nothing was packed/);
    assert.equal(stopped.saves, false);
    assert.equal(stopped.stopShown, false);
    await page.click('#pack-button');
    await page.waitForSelector('#pack-result a.save');
  });

  test('a chosen memo.txt can be removed', async () => {
    const memo = Buffer.from('Gone\n');
    const disk = folderWith({'song.mmf': kMmf, 'memo.txt': memo});
    const {page} = opened;
    await pack(page, {mmf: path.join(disk, 'song.mmf'), name: 'Bell',
                      memoFile: path.join(disk, 'memo.txt')});
    assert.equal(await page.$eval('#memo-text', (field) => field.disabled), true);
    await page.click('#memo-remove');
    const after = await page.evaluate(() => ({
      chosen: document.getElementById('memo-chosen').textContent,
      typing: !document.getElementById('memo-text').disabled,
      removeShown: !document.getElementById('memo-remove').hidden,
      result: document.getElementById('pack-result').hidden,
    }));
    assert.deepEqual(after, {chosen: '', typing: true, removeShown: false, result: true});
    await page.click('#pack-button');
    await page.waitForSelector('#pack-result a.save');
    await page.click('#pack-result a.save');
    const native = folderWith({'song.mmf': kMmf});
    assert.equal(runNative(nativeTunepak, ['Bell', 'song.mmf'], native).status, 0);
    assert.deepEqual(await downloaded(downloads, 'song.cvd'),
                     fs.readFileSync(path.join(native, 'song.cvd')));
  });

  test('of several files dropped on the MMF file\'s zone, the first is taken, and told', async () => {
    const {page} = opened;
    await page.reload();
    await page.waitForSelector('body[data-ready]');
    await page.evaluate((bytes) => {
      const files = new DataTransfer();
      for (const name of ['first.mmf', 'second.mmf', 'third.mmf']) {
        files.items.add(new File([new Uint8Array(bytes)], name));
      }
      document.getElementById('mmf-drop').dispatchEvent(
          new DragEvent('drop', {dataTransfer: files, bubbles: true, cancelable: true}));
    }, Array.from(kMmf));
    assert.equal(await page.$eval('#mmf-chosen', (shown) => shown.textContent),
                 'first.mmf, 66 bytes. Only the first of the 3 files dropped was taken: ' +
                 'drop one MMF file at a time.');
    await typeInto(page, '#bell-name', 'Bell');
    await page.click('#pack-button');
    await page.waitForSelector('#pack-result a.save[download="first.cvd"]');
  });

  test('the page offers the encodings that both programs know', async () => {
    const offered = await opened.page.$$eval('#store-encoding option', (all) => all.map((o) => o.value));
    for (const wanted of ['UTF-8', 'CP932', 'CP949', 'CP936', 'BIG5-HKSCS', 'CP1252']) {
      assert.ok(offered.includes(wanted), wanted);
    }
    const cvd = folderWith({'x.cvd': Buffer.alloc(0)});
    for (const encoding of offered) {
      assert.notEqual(runNative(nativeCvdinfo, ['--encoding', encoding, 'x.cvd'], cvd).status, 2,
                      encoding);
    }
  });
});

// Chooses `files` (paths) for inspection with names read as `encoding`, and
// returns each card as the page shows it.
async function inspect(files, encoding = '') {
  const {page} = opened;
  await page.reload();
  await page.waitForSelector('body[data-ready]');
  await page.click('#show-inspect');
  await page.select('#read-encoding', encoding);
  await (await page.$('#cvd-files')).uploadFile(...files);
  await page.waitForFunction((count) => document.getElementById('inspect-results')
                                 .querySelectorAll('article').length === count, {}, files.length);
  return page.$$eval('#inspect-results article', (cards) => cards.map((card) => ({
    name: card.querySelector('h3').textContent,
    damaged: card.classList.contains('damaged'),
    printed: card.querySelector('pre')?.textContent ?? null,
    buttons: Array.from(card.querySelectorAll('button'), (b) => b.textContent),
    labels: Array.from(card.querySelectorAll('button'), (b) => b.getAttribute('aria-label')),
    plain: card.querySelector('.plain')?.textContent ?? '',
    isolated: card.querySelector('h3 > bdi')?.textContent ?? null,
  })));
}

describe('inspecting', () => {
  let files;
  before(() => {
    // Made by the native tunepak: names and memos in the phones' encodings.
    const made = folderWith({
      'song.mmf': kMmf,
      'memo.txt': iconv('着信のメモ', 'CP932'),
    });
    runNative(nativeTunepak, [iconv('着信音', 'CP932'), 'song.mmf', 'japanese.cvd'], made);
    fs.rmSync(path.join(made, 'memo.txt'));
    runNative(nativeTunepak, [iconv('벨소리', 'CP949'), 'song.mmf', 'korean.cvd'], made);
    // Byte order marks, one where the page reads the memo's second piece.
    fs.writeFileSync(path.join(made, 'memo.txt'), '\ufeffa' + 'b'.repeat(4092) + '\ufeffc');
    runNative(nativeTunepak, ['\ufeffBell', 'song.mmf', 'marked.cvd'], made);
    fs.rmSync(path.join(made, 'memo.txt'));
    const whole = fs.readFileSync(path.join(made, 'japanese.cvd'));
    fs.writeFileSync(path.join(made, 'cut.cvd'), whole.subarray(0, whole.length - 10));
    fs.writeFileSync(path.join(made, 'not a cvd.cvd'), Buffer.from('RIFF....WAVEfmt '));
    fs.writeFileSync(path.join(made, 'empty.cvd'), Buffer.alloc(0));
    // A name that cvdinfo would take for an option, were it not "./-x".
    fs.copyFileSync(path.join(made, 'cut.cvd'), path.join(made, '--help.cvd'));
    files = ['japanese.cvd', 'korean.cvd', 'cut.cvd', 'not a cvd.cvd', 'empty.cvd',
             '--help.cvd', 'marked.cvd'].map((name) => path.join(made, name));
  });

  for (const encoding of ['', 'CP932', 'CP949', 'UTF-8']) {
    test(`each file is listed as cvdinfo lists it, read as ${encoding || 'ASCII'}`, async () => {
      const cards = await inspect(files, encoding);
      assert.deepEqual(cards.map((card) => card.name), files.map((file) => path.basename(file)));
      for (const [i, card] of cards.entries()) {
        const options = encoding ? ['--encoding', encoding] : [];
        const argument = card.name.startsWith('-') ? './' + card.name : card.name;
        const expected = runNative(nativeCvdinfo, [...options, argument], path.dirname(files[i]));
        assert.equal(card.printed, shown(expected), card.name);
        assert.equal(card.damaged, expected.status !== 0, card.name);
      }
      assert.deepEqual(cards[0].buttons, ['Save the sound', 'Save the memo']);
      assert.deepEqual(cards[1].buttons, ['Save the sound']);
      assert.deepEqual(cards[2].buttons, []);
      // Each button names its file for those who hear the page.
      assert.deepEqual(cards[0].labels, ['Save the sound of japanese.cvd',
                                         'Save the memo of japanese.cvd']);
      // A file that is no CVD file says so, beyond cvdinfo's "damaged".
      const plain = Object.fromEntries(cards.map((card) => [card.name, card.plain]));
      assert.match(plain['not a cvd.cvd'], /^This is no CVD file: a CVD file begins with "\^\^MYBELL_DB"/);
      assert.equal(plain['empty.cvd'], 'This file is empty: it is no CVD file.');
      assert.equal(plain['cut.cvd'], '');
      assert.equal(plain['japanese.cvd'], '');
    });
  }

  test('a name is shown apart from the text around it, its controls written out', async () => {
    const folder = path.dirname(files[0]);
    const named = path.join(folder, 'ring\u202Eevaw.cvd');
    fs.copyFileSync(files[0], named);
    const [card] = await inspect([named]);
    assert.equal(card.isolated, 'ring\\u202Eevaw.cvd');
    assert.equal(card.labels[0], 'Save the sound of ring\\u202Eevaw.cvd');
    // And so in the packing view.
    const disk = folderWith({'ring\u202Eevaw.mmf': kMmf});
    await (await opened.page.$('#show-pack')).click();
    await (await opened.page.$('#mmf-file')).uploadFile(path.join(disk, 'ring\u202Eevaw.mmf'));
    await opened.page.waitForFunction(() => document.querySelector('#mmf-chosen bdi') !== null);
    await idle(opened.page);
    assert.deepEqual(await opened.page.evaluate(() => [
      document.querySelector('#mmf-chosen bdi').textContent,
      document.querySelector('#cvd-name-formed bdi').textContent]),
                     ['ring\\u202Eevaw.mmf', 'ring\\u202Eevaw.cvd']);
  });

  // What is saved is the file's own bytes, read as they are saved: the file
  // is checked then to be still as it was listed, both when Save is pressed
  // and when the link is followed. Chromium reads no File whose file
  // changed since it was chosen; Firefox reads what the file holds now,
  // within the size it had (and none cut shorter), so a file grown at its
  // end still gives the sound as it was listed.
  for (const when of ['before Save is pressed', 'before the link is followed']) {
    for (const [change, make] of Object.entries(kFileChanges)) {
      test(`a file ${change} since it was listed, ${when}, saves nothing but what was listed`,
           async () => {
             const {page} = opened;
             const folder = folderWith({});
             const changing = path.join(folder, 'changing.cvd');
             fs.copyFileSync(files[0], changing);
             assert.equal(runNative(nativeCvdinfo, ['--extract', 'listed.mmf', 'changing.cvd'],
                                    folder).status, 0);
             await inspect([changing]);
             const [button] = await page.$$('xpath/.//button[text()="Save the sound"]');
             if (when.startsWith('before Save')) make(changing);
             await button.click();
             await page.waitForSelector('#inspect-results .buttons :is(a.save, .plain)');
             if (when.startsWith('before the link')) {
               make(changing);
               await page.click('#inspect-results a.save');
               await page.waitForFunction(() => tunepakJobs() === 0);
             }
             const plain = await page.$eval('#inspect-results .buttons',
                                            (shown) => shown.querySelector('.plain')?.textContent);
             const savesAsListed = kBrowser === 'firefox' && change === 'grown';
             if (savesAsListed) {
               assert.equal(plain, undefined);
               if (when.startsWith('before Save')) await page.click('#inspect-results a.save');
               assert.deepEqual(await downloaded(downloads, 'changing.mmf'),
                                fs.readFileSync(path.join(folder, 'listed.mmf')));
               return;
             }
             const unreadable = kBrowser !== 'firefox' || ['cut', 'removed'].includes(change);
             assert.equal(plain, unreadable
               ? 'The browser can no longer read changing.cvd: it was changed, moved or removed ' +
                 'since it was listed. Nothing was saved: choose the file again to list it as ' +
                 'it is now.'
               : 'changing.cvd has changed since it was listed. Nothing was saved: choose the ' +
                 'file again to list it as it is now.');
             assert.equal(await page.$('#inspect-results a.save'), null);
             assert.deepEqual(fs.readdirSync(downloads), []);
           });
    }
  }

  test('a listing stopped shows nothing of it, and the page lists again', async () => {
    const {page} = opened;
    await page.reload();
    await page.waitForSelector('body[data-ready]');
    await page.click('#show-inspect');
    const bytes = Array.from(fs.readFileSync(files[0]));
    const stopped = await page.evaluate(async (bytes) => {
      const chosen = Array.from({length: 50}, (_, i) => new File([new Uint8Array(bytes)], i + '.cvd'));
      const listing = inspectFiles(chosen);
      document.getElementById('inspect-stop').click();
      await listing;
      const results = document.getElementById('inspect-results');
      return {cards: results.querySelectorAll('article').length, text: results.textContent,
              progress: !document.getElementById('inspect-progress').hidden};
    }, bytes);
    assert.deepEqual(stopped, {cards: 0, progress: false,
                               text: 'Stopped: nothing was listed. Choose the files again to list them.'});
    const cards = await inspect(files.slice(0, 2));
    assert.deepEqual(cards.map((card) => card.name), ['japanese.cvd', 'korean.cvd']);
  });

  test('a later choice of files takes the place of one still being read', async () => {
    const {page} = opened;
    await page.reload();
    await page.waitForSelector('body[data-ready]');
    await page.click('#show-inspect');
    // Two choices as the page takes them, the second begun while the first
    // is still reading its 200 files.
    const bytes = Array.from(fs.readFileSync(files[0]));
    await page.evaluate(async (bytes, first, second) => {
      const file = (name) => new File([new Uint8Array(bytes)], name);
      const earlier = inspectFiles(Array.from({length: 200}, () => file(first)));
      await inspectFiles([file(second)]);
      await earlier;
    }, bytes, path.basename(files[0]), 'later.cvd');
    assert.deepEqual(await page.$$eval('#inspect-results h3', (all) => all.map((h) => h.textContent)),
                     ['later.cvd']);
  });

  test('the sound and the memo are taken out as --extract takes them', async () => {
    await inspect(files.slice(0, 1));
    const {page} = opened;
    const folder = path.dirname(files[0]);
    for (const [label, option, name] of [['Save the sound', '--extract', 'japanese.mmf'],
                                         ['Save the memo', '--extract-memo', 'japanese.txt']]) {
      const [button] = await page.$$(`xpath/.//button[text()="${label}"]`);
      await button.click();
      await page.waitForSelector(`a.save[download="${name}"]`);
      await page.click(`a.save[download="${name}"]`);
      const taken = await downloaded(downloads, name);
      assert.equal(runNative(nativeCvdinfo, [option, name, 'japanese.cvd'], folder).status, 0);
      assert.deepEqual(taken, fs.readFileSync(path.join(folder, name)));
    }
  });
});

describe('listening', () => {
  for (const rate of [4000, 8000, 11025, 22050, 44100]) {
    test(`a sound at ${rate} Hz plays as ffmpeg decodes it`, async () => {
      const folder = folderWith({});
      // A tone with noise, loud enough to reach the steps' bounds.
      execFileSync('ffmpeg', ['-loglevel', 'error', '-f', 'lavfi', '-i',
                              `sine=frequency=440:duration=0.4:sample_rate=${rate}`,
                              '-f', 'lavfi', '-i', `anoisesrc=d=0.4:r=${rate}:a=0.5`,
                              '-filter_complex', 'amix=inputs=2,volume=6', '-ac', '1',
                              'tone.mmf'], {cwd: folder});
      const expected = execFileSync('ffmpeg', ['-loglevel', 'error', '-i', 'tone.mmf',
                                               '-f', 's16le', '-'], {cwd: folder});
      runNative(nativeTunepak, ['Tone', 'tone.mmf'], folder);
      await inspect([path.join(folder, 'tone.cvd')]);
      const [button] = await opened.page.$$('xpath/.//button[text()="Play"]');
      await button.click();
      await opened.page.waitForFunction(() => window.tunepakLastSound?.done);
      const played = await opened.page.evaluate(() => {
        const {rate, times, pieces} = window.tunepakLastSound;
        const samples = [];
        for (const buffer of pieces) {
          if (buffer.sampleRate !== rate * times) throw new Error('a piece at ' + buffer.sampleRate);
          const channel = buffer.getChannelData(0);
          for (let i = 0; i < channel.length; i += times) samples.push(Math.round(channel[i] * 32768));
        }
        return {rate, times, bufferRate: pieces[0].sampleRate, samples};
      });
      assert.equal(played.rate, rate);
      assert.equal(played.bufferRate, rate * played.times);
      const samples = new Int16Array(expected.buffer, expected.byteOffset, expected.length / 2);
      assert.equal(played.samples.length, samples.length);
      assert.deepEqual(played.samples, Array.from(samples));
    });
  }

  test('a ring made by the worker is SMAF that ffmpeg reads, of the size foretold', async () => {
    const folder = folderWith({});
    const rate = 8000;
    const made = await opened.page.evaluate(async (rate) => {
      const samples = Float32Array.from({length: rate}, (_, i) => 0.5 * Math.sin(i / 4));
      const {mmf} = await callWorker('makeRingtone', {samples, rate, fadeIn: 0.1, fadeOut: 0.1});
      const size = await callWorker('ringtoneSize', {count: samples.length, rate});
      return {mmf: Array.from(mmf), size};
    }, rate);
    assert.equal(made.size, made.mmf.length);
    fs.writeFileSync(path.join(folder, 'ring.mmf'), Buffer.from(made.mmf));
    const decoded = execFileSync('ffmpeg', ['-loglevel', 'error', '-i', 'ring.mmf',
                                            '-f', 's16le', '-'], {cwd: folder});
    assert.equal(decoded.length / 2, rate);
    const probed = execFileSync('ffprobe', ['-loglevel', 'error', '-show_entries',
                                            'stream=sample_rate,channels', '-of', 'csv=p=0',
                                            'ring.mmf'], {cwd: folder, encoding: 'utf8'});
    assert.equal(probed.trim(), `${rate},1`);
  });

  test('an empty wave is told, not played', async () => {
    const folder = folderWith({});
    const chunk = (id, body) => {
      const head = Buffer.alloc(8);
      head.write(id, 'latin1');
      head.writeUInt32BE(body.length, 4);
      return Buffer.concat([head, body]);
    };
    const track = chunk('ATR\0', Buffer.concat([Buffer.from([0, 0, 0x11, 0, 2, 2]),
                                                chunk('Atsq', Buffer.alloc(4)),
                                                chunk('Awa\x01', Buffer.alloc(0))]));
    fs.writeFileSync(path.join(folder, 'empty.mmf'),
                     chunk('MMMD', Buffer.concat([chunk('CNTI', Buffer.from([0, 1, 1, 0, 0])), track])));
    runNative(nativeTunepak, ['Empty', 'empty.mmf'], folder);
    const [card] = await inspect([path.join(folder, 'empty.cvd')]);
    if (card.buttons.includes('Play')) {
      const [button] = await opened.page.$$('xpath/.//button[text()="Play"]');
      await button.click();
      await opened.page.waitForSelector('xpath/.//p[text()="This sound cannot be played here."]');
    }
    assert.deepEqual(opened.errors, []);
  });

  test('the help\'s ffmpeg command makes an MMF file that plays here', async () => {
    const folder = folderWith({});
    execFileSync('ffmpeg', ['-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=frequency=660:duration=2',
                            '-ac', '2', '-ar', '48000', 'song.mp3'], {cwd: folder});
    const command = await opened.page.$eval('#ffmpeg-command', (shown) => shown.textContent.trim());
    execFileSync('/bin/sh', ['-c', command.replace(/^ffmpeg /, 'ffmpeg -loglevel error ')],
                 {cwd: folder});
    runNative(nativeTunepak, ['Song', 'song.mmf'], folder);
    const cards = await inspect([path.join(folder, 'song.cvd')]);
    assert.match(cards[0].printed, /SMAF with .*\(22050 Hz, mono, 4-bit ADPCM, 2\.\d+ s\)/);
    assert.ok(cards[0].buttons.includes('Play'));
  });
});

// Puppeteer chooses the colour scheme through Chromium's DevTools protocol,
// which Firefox's WebDriver BiDi has no command for: there both screenshots
// show the browser's own scheme.
const kEmulatesScheme = kBrowser !== 'firefox';
if (!kEmulatesScheme) {
  console.log('# Firefox: the screenshots are taken in the browser\'s own colour scheme, ' +
              'as WebDriver BiDi cannot choose prefers-color-scheme');
}

// ---- Making a ringtone.

// A sound made by ffmpeg in `folder` as `name`, from lavfi's `graph`, in
// whatever format the name's extension gives.
function ffmpegSound(folder, name, graph, options = []) {
  execFileSync('ffmpeg', ['-loglevel', 'error', '-filter_complex', graph, ...options, name],
               {cwd: folder});
  return path.join(folder, name);
}

// Two tones of their own, one after the other, in stereo at 44100 Hz: what
// a song is, in a few seconds.
const kTwoTones = 'sine=frequency=440:duration=2:sample_rate=44100,volume=0.4[a];' +
                  'sine=frequency=1320:duration=2:sample_rate=44100,volume=0.4[b];' +
                  '[a][b]concat=n=2:v=0:a=1,aformat=channel_layouts=stereo';

// ffmpeg's decoding of an MMF file, as 16-bit samples, and its rate.
function ffmpegDecoded(file) {
  const bytes = execFileSync('ffmpeg', ['-loglevel', 'error', '-i', file, '-f', 's16le', '-']);
  const rate = Number(execFileSync('ffprobe', ['-loglevel', 'error', '-show_entries',
                                               'stream=sample_rate', '-of', 'csv=p=0', file],
                                   {encoding: 'utf8'}).trim());
  return {rate, samples: Array.from(new Int16Array(bytes.buffer, bytes.byteOffset,
                                                    bytes.length / 2))};
}

// SMAF's ADPCM holds two samples a byte: the last may be one of padding.
const kAdpcmBlock = 2;

// Chooses `song` (a path) in the ringtone view and waits for its waveform.
async function chooseSong(page, song) {
  await page.reload();
  await page.waitForSelector('body[data-ready]');
  await page.click('#show-ringtone');
  await (await page.$('#song-file')).uploadFile(song);
  await page.waitForSelector('#song-editor:not([hidden]), #song-failed:not([hidden])');
}

// Sets the choice's fields as a user types them.
async function chooseRing(page, {start, length, fadeIn, fadeOut, rate}) {
  const fields = {'#ring-start': start, '#ring-length': length, '#ring-fade-in': fadeIn,
                  '#ring-fade-out': fadeOut};
  for (const [selector, value] of Object.entries(fields)) {
    if (value !== undefined) await typeInto(page, selector, String(value));
  }
  if (rate !== undefined) await page.select('#ring-rate', String(rate));
}

// Makes the MMF file of the choice and saves it: its bytes and its name.
async function makeRing(page, choice = {}) {
  await chooseRing(page, choice);
  await page.click('#ring-make');
  // However long the coding takes on a loaded machine; then made, or not.
  await page.waitForSelector('#ring-made:not([hidden])', {timeout: 0});
  const made = await page.$('#ring-made a.save');
  assert.ok(made, await page.$eval('#ring-made', (shown) => shown.textContent));
  const name = await page.$eval('#ring-made a.save', (link) => link.getAttribute('download'));
  await page.click('#ring-made a.save');
  return {name, bytes: await downloaded(downloads, name)};
}

// The samples of what "Listen" plays, as 16-bit values, and their rate.
async function listened(page) {
  await page.evaluate(() => {
    window.tunepakLastRingtone = null;
  });
  const [button] = await page.$$('xpath/.//div[@id="ring-made"]//button[text()="Listen"]');
  await button.click();
  await page.waitForFunction(() => window.tunepakLastRingtone?.done);
  const played = await page.evaluate(() => {
    const {rate, times, pieces} = window.tunepakLastRingtone;
    const samples = [];
    for (const buffer of pieces) {
      const channel = buffer.getChannelData(0);
      for (let i = 0; i < channel.length; i += times) samples.push(Math.round(channel[i] * 32768));
    }
    return {rate, samples};
  });
  // Stopped, whether it still plays or not.
  await page.evaluate(() => stopRingtone());
  assert.equal(await page.$eval('#ring-made button', (shown) => shown.textContent), 'Listen');
  return played;
}

// The root mean square of samples[from, to).
function loudness(samples, from, to) {
  let sum = 0;
  for (let i = from; i < to; ++i) sum += samples[i] * samples[i];
  return Math.sqrt(sum / Math.max(1, to - from));
}

// A tone's frequency, from how often its samples change sign.
function frequency(samples, rate) {
  let crossings = 0;
  for (let i = 1; i < samples.length; ++i) {
    if ((samples[i - 1] < 0) !== (samples[i] < 0)) ++crossings;
  }
  return (crossings / 2) * rate / samples.length;
}

// The amplitude of the tone of `tone` Hz in samples (a whole number of
// cycles of it): one line of their spectrum.
function amplitude(samples, rate, tone) {
  let real = 0;
  let imaginary = 0;
  samples.forEach((sample, i) => {
    real += sample * Math.cos((2 * Math.PI * tone * i) / rate);
    imaginary += sample * Math.sin((2 * Math.PI * tone * i) / rate);
  });
  return (2 * Math.hypot(real, imaginary)) / samples.length;
}

// 440 Hz with 3000 Hz, above what 4000 samples a second hold, where it
// would fold back to 1000 Hz.
const kLowAndHigh = 'sine=frequency=440:duration=2:sample_rate=44100,volume=0.4[a];' +
                    'sine=frequency=3000:duration=2:sample_rate=44100,volume=0.4[b];' +
                    '[a][b]amix=inputs=2:normalize=0,aformat=channel_layouts=stereo';

describe('making a ringtone', () => {
  let songs;
  before(() => {
    const folder = folderWith({});
    songs = {
      mp3: ffmpegSound(folder, 'song.mp3', kTwoTones),
      ogg: ffmpegSound(folder, 'song.ogg', kTwoTones, ['-c:a', 'libvorbis']),
      flac: ffmpegSound(folder, 'song.flac', kTwoTones),
      wav: ffmpegSound(folder, 'song.wav', kTwoTones),
    };
  });

  for (const format of ['mp3', 'ogg', 'flac', 'wav']) {
    for (const rate of [4000, 8000, 11025, 22050, 44100]) {
      test(`from ${format} at ${rate} Hz: read back by ffmpeg, heard as it decodes, packed as tunepak packs`,
           async () => {
        const {page} = opened;
        await chooseSong(page, songs[format]);
        const length = 0.5;
        const made = await makeRing(page, {start: 0.5, length, rate});
        assert.equal(made.name, 'song.mmf');
        const folder = folderWith({'song.mmf': made.bytes});
        const decoded = ffmpegDecoded(path.join(folder, 'song.mmf'));
        assert.equal(decoded.rate, rate);
        const count = Math.round(length * rate);
        assert.ok(decoded.samples.length >= count && decoded.samples.length < count + kAdpcmBlock,
                  `${decoded.samples.length} samples for ${count}`);
        // The part chosen holds the first tone alone, and loud.
        assert.ok(Math.abs(frequency(decoded.samples, rate) - 440) < 20);
        assert.ok(loudness(decoded.samples, 0, count) > 16000);

        const played = await listened(page);
        assert.equal(played.rate, rate);
        assert.deepEqual(played.samples, decoded.samples);

        await typeInto(page, '#ring-bell-name', 'Bell');
        await page.click('#ring-pack-button');
        await page.waitForSelector('#ring-pack-result:not([hidden])');
        const printed = await page.$eval('#ring-pack-result pre', (shown) => shown.textContent);
        const expected = runNative(nativeTunepak, ['Bell', 'song.mmf'], folder);
        assert.equal(expected.status, 0);
        assert.equal(printed, shown(expected));
        await page.click('#ring-pack-result a.save[download="song.cvd"]');
        assert.deepEqual(await downloaded(downloads, 'song.cvd'),
                         fs.readFileSync(path.join(folder, 'song.cvd')));
      });
    }
  }

  test('what is packed in the view is what tunepak packs: names, encodings, a memo, refusals',
       async () => {
    const {page} = opened;
    await chooseSong(page, songs.flac);
    const made = await makeRing(page, {start: 1, length: 1});
    const memo = Buffer.from('line 1\r\nline 2 \xff\x00 end\r\n', 'latin1');
    const memoFolder = folderWith({'memo.txt': memo});
    // A memo.txt, once chosen, stays chosen: its case comes last.
    const cases = [
      {name: '着信音', encoding: 'CP932'},
      {name: 'N'.repeat(40)},
      {name: 'Café', encoding: 'CP932', page: /^The name has a character that CP932 cannot hold/},
      {name: 'Be\0ll', page: /NUL/},
      {name: 'Bell', memo: true},
    ];
    for (const c of cases) {
      const encoding = c.encoding ?? 'UTF-8';
      if (c.memo) {
        await (await page.$('#ring-memo-file')).uploadFile(path.join(memoFolder, 'memo.txt'));
      }
      await page.select('#ring-encoding', encoding);
      await typeInto(page, '#ring-bell-name', c.name);
      await page.click('#ring-pack-button');
      await page.waitForSelector('#ring-pack-result:not([hidden])');
      const result = await page.$eval('#ring-pack-result', (shown) => ({
        failed: shown.classList.contains('failed'),
        plain: shown.querySelector('.plain')?.textContent ?? '',
        printed: shown.querySelector('pre')?.textContent ?? null,
        saves: shown.querySelector('a.save')?.getAttribute('download') ?? null,
      }));
      if (c.page) {
        assert.match(result.plain, c.page);
        assert.equal(result.printed, null);  // tunepak never ran
        continue;
      }
      const folder = folderWith({'song.mmf': made.bytes, ...(c.memo ? {'memo.txt': memo} : {})});
      const expected = runNative(nativeTunepak, [iconv(c.name, encoding), 'song.mmf'], folder);
      assert.equal(result.printed, shown(expected), c.name);
      assert.equal(result.failed, expected.status !== 0, c.name);
      if (expected.status !== 0) {
        assert.equal(result.saves, null);
        assert.ok(result.plain.length > 0);
        continue;
      }
      assert.equal(result.saves, 'song.cvd');
      await page.click('#ring-pack-result a.save');
      assert.deepEqual(await downloaded(downloads, 'song.cvd'),
                       fs.readFileSync(path.join(folder, 'song.cvd')), c.name);
    }
  });

  test('the start, the length and the fades make what is chosen', async () => {
    const {page} = opened;
    const rate = 8000;
    await chooseSong(page, songs.wav);
    // At first the whole song, shorter than 30 s, at 8000 Hz.
    assert.equal(await page.$eval('#ring-length', (field) => Number(field.value)), 4);
    assert.equal(await page.$eval('#ring-rate', (field) => field.value), '8000');
    const cases = [
      {choice: {start: 0, length: 1.5, fadeIn: 0, fadeOut: 0}, tone: 440},
      {choice: {start: 2.25, length: 1.25, fadeIn: 0, fadeOut: 0}, tone: 1320},
      {choice: {start: 2.25, length: 1.25, fadeIn: 0.5, fadeOut: 0}, tone: 1320, fadeIn: true},
      {choice: {start: 0.1, length: 1, fadeIn: 0, fadeOut: 0.5}, tone: 440, fadeOut: true},
    ];
    for (const c of cases) {
      const made = await makeRing(page, {...c.choice, rate});
      const folder = folderWith({'song.mmf': made.bytes});
      const {samples} = ffmpegDecoded(path.join(folder, 'song.mmf'));
      const count = Math.round(c.choice.length * rate);
      const what = JSON.stringify(c.choice);
      assert.ok(samples.length >= count && samples.length < count + kAdpcmBlock, what);
      assert.ok(Math.abs(frequency(samples.slice(0, count), rate) - c.tone) < c.tone / 20, what);
      // A tenth of a second at each end: silent where a fade begins or ends.
      const tenth = rate / 10;
      const full = loudness(samples, count / 2 - tenth / 2, count / 2 + tenth / 2);
      const first = loudness(samples, 0, tenth / 4);
      const last = loudness(samples, count - tenth / 4, count);
      assert.ok(full > 16000, what);
      assert.equal(first < full / 8, Boolean(c.fadeIn), what);
      assert.equal(last < full / 8, Boolean(c.fadeOut), what);
    }
  });

  test('a reload forgets the rate chosen, as the page is met fresh', async () => {
    const {page} = opened;
    await chooseSong(page, songs.wav);
    await chooseRing(page, {rate: 44100});
    await chooseSong(page, songs.wav);
    assert.equal(await page.$eval('#ring-rate', (field) => field.value), '8000');
    const made = await makeRing(page, {length: 1});
    const folder = folderWith({'song.mmf': made.bytes});
    assert.equal(ffmpegDecoded(path.join(folder, 'song.mmf')).rate, 8000);
  });

  test('a rate that the browser refuses is rendered at twice it and halved, folding nothing back',
       async () => {
    const {page} = opened;
    await chooseSong(page, ffmpegSound(folderWith({}), 'song.wav', kLowAndHigh));
    // A browser that takes no rate below 8000, as Web Audio allows; and the
    // samples given to the coder, kept.
    await page.evaluate(() => {
      const Real = OfflineAudioContext;
      window.tunepakRates = [];
      window.OfflineAudioContext = class extends Real {
        constructor(channels, length, rate) {
          window.tunepakRates.push(rate);
          if (rate < 8000) throw new DOMException('No rate below 8000', 'NotSupportedError');
          super(channels, length, rate);
        }
      };
      const real = callWorker;
      window.callWorker = (op, args, options) => {
        if (op === 'makeRingtone') window.tunepakCoded = Array.from(args.samples);
        return real(op, args, options);
      };
    });
    const length = 1;
    // At 8000, as the browser renders it.
    await makeRing(page, {start: 0.5, length, rate: 8000});
    const rendered = await page.evaluate(() => window.tunepakCoded);
    const rate = 4000;
    const count = length * rate;
    const made = await makeRing(page, {rate});
    assert.deepEqual(await page.evaluate(() => window.tunepakRates), [8000, 4000, 8000]);
    const coded = await page.evaluate(() => window.tunepakCoded);
    assert.equal(coded.length, count);
    // The low tone as the browser gave it, and nothing folded back.
    const low = amplitude(coded, rate, 440);
    const folded = amplitude(coded, rate, 1000);
    assert.ok(Math.abs(low / amplitude(rendered, 8000, 440) - 1) < 0.01, `440 Hz at ${low}`);
    assert.ok(folded < low / 1000, `1000 Hz at ${folded}, 440 Hz at ${low}`);
    // The MMF file is of the rate and the length chosen, and the first tone.
    const folder = folderWith({'song.mmf': made.bytes});
    const decoded = ffmpegDecoded(path.join(folder, 'song.mmf'));
    assert.equal(decoded.rate, rate);
    assert.ok(decoded.samples.length >= count && decoded.samples.length < count + kAdpcmBlock,
              `${decoded.samples.length} samples for ${count}`);
    assert.ok(Math.abs(frequency(decoded.samples, rate) - 440) < 20);
    assert.ok(loudness(decoded.samples, 0, count) > 16000);
    // And made again, the same samples and bytes.
    const again = await makeRing(page, {start: 0.5, length, rate});
    assert.deepEqual(await page.evaluate(() => window.tunepakCoded), coded);
    assert.deepEqual(again.bytes, made.bytes);
  });

  // A tone above the rate's limit would fold back, below it, where the
  // browser's resampler does not take it out first. (The coder's own noise
  // has lines at a quarter of the rate: the tones fold back elsewhere.)
  const aboveTheLimit = [
    {rate: 8000, high: 6100, folded: 1900},
    {rate: 4000, high: 2100, folded: 1900},
  ];
  for (const c of aboveTheLimit) {
    test(`${c.high} Hz made at ${c.rate} Hz is not heard at ${c.folded} Hz, and 440 Hz is kept`,
         async () => {
      const {page} = opened;
      const folder = folderWith({});
      // Tones of 0.4 each, mixed, for 3 s in stereo at 44100 Hz.
      const song = (name, frequencies) => ffmpegSound(folder, name, frequencies.map(
          (tone, i) => `sine=frequency=${tone}:duration=3:sample_rate=44100,volume=0.4[t${i}];`)
          .join('') + frequencies.map((_, i) => `[t${i}]`).join('') +
          `amix=inputs=${frequencies.length}:normalize=0,aformat=channel_layouts=stereo`);
      const length = 2;
      const count = length * c.rate;
      // What our decoder plays of the part made at the rate, 2 s (whole
      // cycles of each tone) from 0.5 s.
      const heard = async (file) => {
        await chooseSong(page, file);
        await makeRing(page, {start: 0.5, length, rate: c.rate});
        const played = await listened(page);
        assert.equal(played.rate, c.rate);
        return played.samples.slice(0, count);
      };
      const alone = await heard(song('alone.wav', [440]));
      const mixed = await heard(song('mixed.wav', [440, c.high]));
      // Raised to full scale, the low tone alone is as loud as with the
      // high one taken out.
      const low = amplitude(mixed, c.rate, 440);
      const lowAlone = amplitude(alone, c.rate, 440);
      assert.ok(lowAlone > 16000, `440 Hz alone at ${lowAlone}`);
      assert.ok(Math.abs(low / lowAlone - 1) < 0.01, `440 Hz at ${low}, alone at ${lowAlone}`);
      const folded = amplitude(mixed, c.rate, c.folded);
      assert.ok(folded < low / 1000, `${c.folded} Hz at ${folded}, 440 Hz at ${low}`);
    });
  }

  test('the band limit is flat to 0.45 of each rate and 60 dB down from half of it', async () => {
    const {page} = opened;
    // The filter's response, from its taps as this browser makes them, for
    // the songs' usual rates: the worst in the pass band and the stop band.
    const cases = [];
    for (const songRate of [44100, 48000]) {
      for (const rate of [4000, 8000, 11025, 22050, 44100]) {
        if (rate < songRate) cases.push({songRate, rate});
      }
    }
    const found = await page.evaluate((cases) => cases.map(({songRate, rate}) => {
      const taps = bandLimitTaps(songRate, rate);
      const response = (tone) => {
        let sum = taps[0];
        for (let k = 1; k < taps.length; ++k) {
          sum += 2 * taps[k] * Math.cos((2 * Math.PI * tone * k) / songRate);
        }
        return sum;
      };
      let pass = 0;
      for (let tone = 0; tone <= 0.45 * rate; tone += rate / 4000) {
        pass = Math.max(pass, Math.abs(response(tone) - 1));
      }
      let stop = 0;
      for (let tone = 0.5 * rate; tone <= songRate / 2; tone += rate / 4000) {
        stop = Math.max(stop, Math.abs(response(tone)));
      }
      return {songRate, rate, pass, stop};
    }), cases);
    for (const c of found) {
      assert.ok(c.pass < 0.001, JSON.stringify(c));
      assert.ok(c.stop < 0.001, JSON.stringify(c));
    }
  });

  test('a change after making takes the MMF file and the CVD file away', async () => {
    const {page} = opened;
    const changes = [
      ['#ring-start', (p) => typeInto(p, '#ring-start', '0.3')],
      ['#ring-length', (p) => typeInto(p, '#ring-length', '1.2')],
      ['#ring-fade-in', (p) => typeInto(p, '#ring-fade-in', '0.2')],
      ['#ring-fade-out', (p) => typeInto(p, '#ring-fade-out', '0.2')],
      ['#ring-rate', (p) => p.select('#ring-rate', '22050')],
      ['#song-file', async (p) => (await p.$('#song-file')).uploadFile(songs.flac)],
    ];
    for (const [what, change] of changes) {
      await chooseSong(page, songs.wav);
      await makeRing(page, {start: 0, length: 1});
      await typeInto(page, '#ring-bell-name', 'Bell');
      await page.click('#ring-pack-button');
      await page.waitForSelector('#ring-pack-result:not([hidden]) a.save');
      await change(page);
      assert.equal(await page.$('#ring-made a.save, #ring-pack-result a.save'), null, what);
      assert.equal(await page.$eval('#ring-made', (shown) => shown.hidden), true, what);
      assert.equal(await page.$eval('#ring-pack-form', (shown) => shown.hidden), true, what);
    }
  });

  test('a change while making leaves nothing made, even when the making ends', async () => {
    const {page} = opened;
    await chooseSong(page, songs.wav);
    // The coding waits for the test's word, and heeds no Stop.
    await page.evaluate(() => {
      const real = callWorker;
      window.tunepakGo = null;
      window.callWorker = (op, args, options) => {
        if (op !== 'makeRingtone') return real(op, args, options);
        const made = new Promise((resolve) => {
          window.tunepakGo = resolve;
        }).then(() => real(op, args));
        window.tunepakMade = made;
        return made;
      };
    });
    await chooseRing(page, {start: 0, length: 1});
    await page.click('#ring-make');
    await page.waitForFunction(() => window.tunepakGo !== null);
    await typeInto(page, '#ring-start', '0.5');
    assert.equal(await page.$eval('#song-progress', (shown) => shown.hidden), true);
    assert.equal(await page.$eval('#ring-make', (button) => button.disabled), false);
    await page.evaluate(async () => {
      window.tunepakGo();
      const {mmf} = await window.tunepakMade;
      if (!(mmf.length > 0)) throw new Error('nothing was made');
      // The view has had the answer by the time another job comes back.
      await window.callWorker('ringtoneSize', {count: 1, rate: 8000});
    });
    assert.equal(await page.$eval('#ring-made', (shown) => shown.hidden), true);
    assert.equal(await page.$('#ring-made a.save'), null);
  });

  test('the size shown is the MMF file\'s', async () => {
    const {page} = opened;
    await chooseSong(page, songs.wav);
    for (const [length, rate] of [[1, 4000], [1.5, 11025], [0.25, 44100]]) {
      const made = await makeRing(page, {start: 0, length, rate});
      const expected = `The MMF file: ${length} s, ${made.bytes.length.toLocaleString('en')} bytes`;
      await page.waitForFunction((expected) => document.getElementById('ring-size')
                                     .textContent === expected, {}, expected);
    }
  });

  test('a file that the browser cannot decode is told in plain words', async () => {
    const {page} = opened;
    const folder = folderWith({'notes.mp3': Buffer.from('Not a sound at all.\n')});
    await chooseSong(page, path.join(folder, 'notes.mp3'));
    assert.equal(await page.$eval('#song-editor', (shown) => shown.hidden), true);
    assert.match(await page.$eval('#song-failed', (shown) => shown.textContent),
                 /^This browser cannot decode notes\.mp3 as sound\. /);
  });

  test('decoding and making are stopped by Stop', async () => {
    const {page} = opened;
    await page.reload();
    await page.waitForSelector('body[data-ready]');
    await page.click('#show-ringtone');
    // A decoding that never ends: only Stop ends the wait.
    await page.evaluate(() => {
      window.tunepakDecode = AudioContext.prototype.decodeAudioData;
      AudioContext.prototype.decodeAudioData = () => new Promise(() => {});
    });
    await (await page.$('#song-file')).uploadFile(songs.wav);
    await page.waitForSelector('#song-progress:not([hidden])');
    await page.click('#song-stop');
    await page.waitForSelector('#song-progress[hidden]');
    assert.equal(await page.$eval('#song-editor', (shown) => shown.hidden), true);
    assert.match(await page.$eval('#song-chosen', (shown) => shown.textContent), /^Stopped/);
    // And a making whose coding never ends.
    await page.evaluate(() => {
      AudioContext.prototype.decodeAudioData = window.tunepakDecode;
    });
    await (await page.$('#song-file')).uploadFile(songs.flac);
    await page.waitForSelector('#song-editor:not([hidden])');
    await page.evaluate(() => {
      const real = callWorker;
      window.callWorker = (op, args, options) => (op === 'makeRingtone'
          ? new Promise((resolve, reject) => options.signal.addEventListener(
              'abort', () => reject(new DOMException('Stopped', 'AbortError'))))
          : real(op, args, options));
    });
    await page.click('#ring-make');
    await page.waitForSelector('#song-progress:not([hidden])');
    await page.click('#song-stop');
    await page.waitForSelector('#song-progress[hidden]');
    assert.equal(await page.$eval('#ring-made', (shown) => shown.hidden), true);
    assert.equal(await page.$eval('#ring-make', (button) => button.disabled), false);
  });

  test('every control of the view is reached with the keyboard', async () => {
    const {page} = opened;
    await chooseSong(page, songs.wav);
    await makeRing(page, {length: 1});
    await page.focus('#show-ringtone');
    const reached = new Set();
    for (let i = 0; i < 20; ++i) {
      await page.keyboard.press('Tab');
      reached.add(await page.evaluate(() => document.activeElement.id ||
                                            document.activeElement.textContent));
    }
    for (const id of ['song-file', 'ring-start', 'ring-length', 'ring-fade-in', 'ring-fade-out',
                      'ring-rate', 'ring-make', 'Listen', 'Save the MMF file', 'ring-bell-name',
                      'ring-encoding', 'ring-memo-file', 'ring-pack-button']) {
      assert.ok(reached.has(id), id);
    }
    const unnamed = await page.$$eval('#ringtone button, #ringtone input, #ringtone select',
                                      (all) => all.filter((control) => !control.labels?.length &&
                                          !control.getAttribute('aria-label') &&
                                          control.textContent.trim() === '').map((c) => c.id));
    assert.deepEqual(unnamed, []);
  });
});

describe('the page', () => {
  test('every control is reached with the keyboard', async () => {
    // In a tab of its own, which has the keys: Firefox gives them to its
    // downloads panel once a file is saved.
    await inOwnTab(reachedWithKeys);
  });

  // Runs `work` on a tab of its own, whose requests and errors are checked
  // with the shared tab's.
  async function inOwnTab(work) {
    const own = await openPage(browser, pageFile, downloads);
    try {
      await work(own.page);
    } finally {
      opened.requests.push(...own.requests);
      opened.errors.push(...own.errors);
      await own.page.close();
    }
  }

  async function reachedWithKeys(page) {
    const wanted = ['show-pack', 'show-ringtone', 'show-inspect', 'show-help', 'mmf-file', 'bell-name',
                    'store-encoding', 'memo-text', 'memo-file', 'cvd-name', 'pack-button'];
    const reached = new Set();
    // No further than the last: a Tab beyond it takes Firefox's focus out of
    // the page, which then does not answer Enter.
    for (let i = 0; i < 20 && !wanted.every((id) => reached.has(id)); ++i) {
      await page.keyboard.press('Tab');
      reached.add(await page.evaluate(() => document.activeElement.id));
    }
    for (const id of wanted) assert.ok(reached.has(id), id);
    // One control of each name: the view's button is not "Pack" too.
    const names = await page.$$eval('button, a, input, select, textarea', (all) => all
        .filter((control) => !control.closest('[hidden]') && !control.hidden)
        .map((control) => control.getAttribute('aria-label') ??
                          (control.labels?.[0]?.textContent ?? control.textContent).trim()));
    assert.deepEqual(names.filter((name) => name === 'Pack'), ['Pack']);
    // A view is chosen with the keyboard as well.
    await page.focus('#show-help');
    await page.keyboard.press('Enter');
    assert.equal(await page.$eval('#help', (view) => view.hidden), false);
  }

  test('screenshots at desktop and phone width, light and dark', {skip: !screenshots}, async () => {
    fs.mkdirSync(screenshots, {recursive: true});
    const {page} = opened;
    const disk = folderWith({'ringtone.mmf': kMmf, 'memo.txt': Buffer.from('For the morning')});
    const views = [['desktop', {width: 1100, height: 900}, 'light'],
                   ['phone', {width: 390, height: 844, isMobile: true, deviceScaleFactor: 2}, 'dark']];
    for (const [device, viewport, scheme] of views) {
      await page.setViewport(viewport);
      if (kEmulatesScheme) {
        await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
      }
      // Nothing wider than the screen: the page scrolls down only.
      const fits = () => page.evaluate(() => document.documentElement.scrollWidth <= innerWidth);
      await pack(page, {mmf: path.join(disk, 'ringtone.mmf'), name: 'Morning bell'});
      await page.screenshot({path: path.join(screenshots, `pack-${device}.png`), fullPage: true});
      assert.ok(await fits(), `packing at ${device} width`);
      runNative(nativeTunepak, ['Morning bell', 'ringtone.mmf'], disk);
      await inspect([path.join(disk, 'ringtone.cvd')]);
      await page.screenshot({path: path.join(screenshots, `inspect-${device}.png`), fullPage: true});
      assert.ok(await fits(), `inspecting at ${device} width`);
    }
    if (kEmulatesScheme) await page.emulateMediaFeatures([]);
  });

  test('screenshots of making a ringtone at desktop and phone width',
       {skip: !screenshots}, async () => {
    fs.mkdirSync(screenshots, {recursive: true});
    // In a tab of its own, as the view is met fresh.
    await inOwnTab(ringtoneScreenshots);
  });

  async function ringtoneScreenshots(page) {
    const song = ffmpegSound(folderWith({}), 'Morning song.ogg', kTwoTones, ['-c:a', 'libvorbis']);
    const views = [['desktop', {width: 1280, height: 900}, 'light'],
                   ['phone', {width: 390, height: 844, isMobile: true, deviceScaleFactor: 2}, 'dark']];
    for (const [device, viewport, scheme] of views) {
      await page.setViewport(viewport);
      if (kEmulatesScheme) {
        await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
      }
      await chooseSong(page, song);
      await makeRing(page, {start: 0.5, length: 3, fadeIn: 0.5, fadeOut: 1});
      await typeInto(page, '#ring-bell-name', 'Morning bell');
      await page.click('#ring-pack-button');
      await page.waitForSelector('#ring-pack-result:not([hidden]) a.save');
      await page.screenshot({path: path.join(screenshots, `ringtone-${device}.png`), fullPage: true});
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth),
                `making a ringtone at ${device} width`);
    }
  }

  test('no request leaves the page, and it throws nothing', () => {
    const own = (url) => url === opened.url || url.startsWith('data:') || url.startsWith('blob:');
    assert.deepEqual(opened.requests.filter((url) => !own(url)), []);
    assert.deepEqual(opened.errors, []);
  });
});
