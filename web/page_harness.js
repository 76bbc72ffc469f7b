// Drives tunepak.html in headless Chromium, or Firefox (TUNEPAK_BROWSER=
// firefox, through WebDriver BiDi), for the page's test and the benchmark:
// opens it from file://, chooses files, types, clicks, and catches what the
// page saves.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {execFileSync} = require('node:child_process');
const puppeteer = require('puppeteer-core');

// Chromium from TUNEPAK_CHROMIUM, else the first "chromium" on the PATH.
function findChromium() {
  if (process.env.TUNEPAK_CHROMIUM) return process.env.TUNEPAK_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('which', [name], {encoding: 'utf8'}).trim();
    } catch (e) {
      // not this one
    }
  }
  throw new Error('no chromium on the PATH: set TUNEPAK_CHROMIUM');
}

// The browser that drives the page: 'chromium' or 'firefox'.
const kBrowser = process.env.TUNEPAK_BROWSER ?? 'chromium';
// Debian's Firefox, from TUNEPAK_FIREFOX, else firefox-esr; null when none.
function findFirefox() {
  const wanted = process.env.TUNEPAK_FIREFOX ?? '/usr/bin/firefox-esr';
  return fs.existsSync(wanted) ? wanted : null;
}

// Firefox saves where its preferences say, without asking.
function openFirefox(downloads) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tunepak-firefox-'));
  return puppeteer.launch({
    browser: 'firefox',
    executablePath: findFirefox(),
    headless: true,
    userDataDir: profile,
    extraPrefsFirefox: {
      'browser.download.dir': downloads,
      'browser.download.folderList': 2,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.download.start_downloads_in_tmp_dir': false,
      'browser.helperApps.neverAsk.saveToDisk': 'application/octet-stream',
      'media.autoplay.default': 0,
      'app.update.enabled': false,
      'network.captive-portal-service.enabled': false,
    },
  }).then((browser) => {
    browser.on('disconnected', () => fs.rm(profile, {recursive: true, force: true, maxRetries: 10},
                                           () => {}));
    return browser;
  });
}

// A browser with no network of its own (no updates, no sync), which saves
// downloads into `downloads`. Chromium's sandbox cannot run as root, and
// only then is it turned off.
async function openBrowser(downloads) {
  if (kBrowser === 'firefox') return openFirefox(downloads);
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--disable-quic',
                '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tunepak-browser-'));
  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    userDataDir: profile,
    args,
  });
  // Chromium may still be writing its profile as it goes.
  browser.on('disconnected', () => fs.rm(profile, {recursive: true, force: true, maxRetries: 10},
                                         () => {}));
  return browser;
}

// The page at `file`, opened from the disk, with every request it makes
// kept in `requests` and every error it throws in `errors`. Downloads go to
// the folder `downloads`.
async function openPage(browser, file, downloads) {
  const page = await browser.newPage();
  const opened = {page, requests: [], errors: [], url: 'file://' + path.resolve(file)};
  page.on('request', (request) => opened.requests.push(request.url()));
  page.on('pageerror', (error) => opened.errors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') opened.errors.push(message.text());
  });
  if (kBrowser !== 'firefox') {
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior',
                       {behavior: 'allow', downloadPath: downloads});
  }
  await page.goto(opened.url);
  await page.waitForSelector('body[data-ready]');
  return opened;
}

// Waits for `name` to be saved whole into `folder`, and takes it out.
// The browsers write into a file of a name of their own (".part",
// ".crdownload"); Firefox also puts an empty file under `name` meanwhile,
// which the part then replaces. So the file is whole once it stands with no
// part beside it, as its part is made before it (one save at a time).
const partial = (name) => name.endsWith('.part') || name.endsWith('.crdownload');
async function downloaded(folder, name) {
  const file = path.join(folder, name);
  for (let waited = 0; waited < 30000; waited += 20) {
    if (fs.existsSync(file) && !fs.readdirSync(folder).some(partial)) {
      const bytes = fs.readFileSync(file);
      fs.rmSync(file);
      return bytes;
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  throw new Error(name + ' was not saved');
}

// Waits until the page's worker has no job left.
async function idle(page) {
  await page.waitForFunction(() => window.tunepakJobs() === 0);
}

// Puts `text` into a field, as typing or pasting it does.
async function typeInto(page, selector, text) {
  await page.$eval(selector, (field, value) => {
    field.value = value;
    field.dispatchEvent(new Event('input', {bubbles: true}));
  }, text);
}

// Packs as a user does: the files chosen (paths on the disk), the name
// typed, the encoding chosen. Returns what the page then shows: whether it
// offers a file, the program's messages and the plain words.
async function pack(page, {mmf, name, encoding = 'UTF-8', memoText = '', memoFile = null,
                           cvdName = ''}) {
  await page.reload();
  await page.waitForSelector('body[data-ready]');
  await (await page.$('#mmf-file')).uploadFile(mmf);
  await page.waitForFunction(() => document.getElementById('mmf-chosen')
                                 .textContent.includes('bytes'));
  if (memoFile) {
    await (await page.$('#memo-file')).uploadFile(memoFile);
    await page.waitForFunction(() => document.getElementById('memo-chosen').textContent !== '');
  }
  await page.select('#store-encoding', encoding);
  await typeInto(page, '#bell-name', name);
  await typeInto(page, '#memo-text', memoText);
  await typeInto(page, '#cvd-name', cvdName);
  await idle(page);
  const formed = await page.$eval('#cvd-name-formed', (shown) => shown.textContent);
  await page.click('#pack-button');
  await page.waitForSelector('#pack-result:not([hidden])');
  const shown = await page.$eval('#pack-result', (result) => ({
    failed: result.classList.contains('failed'),
    warned: result.classList.contains('warned'),
    warnings: Array.from(result.querySelectorAll('.warning'), (shown) => shown.textContent),
    status: result.querySelector('.status')?.textContent ?? '',
    plain: result.querySelector('.plain')?.textContent ?? '',
    printed: result.querySelector('pre')?.textContent ?? null,
    saves: result.querySelector('a.save')?.getAttribute('download') ?? null,
    milliseconds: Number(result.dataset.milliseconds),
  }));
  return {...shown, formed};
}

module.exports = {kBrowser, findFirefox, openBrowser, openPage, downloaded, pack, typeInto, idle};
