// The public pages in a real headless chromium: axe-core's WCAG 2.2 A/AA
// rules on every kind of page at two widths in both colour schemes, a
// keyboard-only search, hostile entries shown as text, and screenshots.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';
import AxeBuilder from '@axe-core/playwright';

const policy = "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; " +
  "frame-ancestors 'none'; base-uri 'none'";
const widths = [1280, 320];
const schemes = ['light', 'dark'];

let server;
let base;
let context;
let profile;

// The page server's port, read from its first line.
function startServer() {
  server = spawn(process.env.RUBRICON_PAGE_SERVER, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: server.stdout });
  return new Promise((resolve, reject) => {
    server.once('exit', (code) => reject(new Error(`the page server ended with ${code}`)));
    lines.once('line', (line) => resolve(Number(line.replace('port ', ''))));
  });
}

before(async () => {
  base = `http://127.0.0.1:${await startServer()}`;
  // A fresh profile each run: nothing of an earlier run is cached or remembered.
  profile = mkdtempSync(path.join(tmpdir(), 'rubricon-chromium-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.RUBRICON_CHROMIUM,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  // Nothing leaves 127.0.0.1: a request elsewhere would be a page fetching from another site.
  await context.route((url) => url.hostname !== '127.0.0.1', (route) => {
    throw new Error(`request to another site: ${route.request().url()}`);
  });
});

after(async () => {
  await context?.close();
  server?.stdin.end();
  rmSync(profile, { recursive: true, force: true });
});

const pages = {
  home: '/',
  'by number': '/cerca/numero?numero=06+1234567',
  'by name': '/cerca/nome?cognome=Rossi&nome=&dove=Roma',
  'by address': '/cerca/indirizzo?indirizzo=Via+Roma&civico=&dove=Roma',
  'no match': '/cerca/nome?cognome=Nessuno&nome=&dove=Roma',
  error: '/cerca/nome?cognome=&nome=&dove=Roma',
  'number error': '/cerca/numero?numero=%2B44+20+7946',
  'over a hundred': '/cerca/nome?cognome=Bianchi&nome=&dove=Torino',
  entry: '/cerca/nome/voce?cognome=D%27Amico&nome=&dove=VE&voce=0421555123',
};

async function open(page, target) {
  const reply = await page.goto(base + target);
  assert.equal(reply.headers()['content-security-policy'], policy, target);
  return reply;
}

test('axe-core finds no WCAG 2.2 A/AA violation on any page, at 1280 and 320 px, light and dark', async () => {
  const page = await context.newPage();
  const failures = [];
  for (const [name, target] of Object.entries(pages)) {
    for (const width of widths) {
      for (const scheme of schemes) {
        await page.setViewportSize({ width, height: 800 });
        await page.emulateMedia({ colorScheme: scheme });
        await open(page, target);
        const { violations } = await new AxeBuilder({ page })
          .withTags(['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa'])
          .analyze();
        for (const violation of violations) {
          failures.push(`${name} ${width}px ${scheme}: ${violation.id} ${violation.nodes.map((n) => n.target).join(' ')}`);
        }
        // Reflow: nothing wider than the window at 320 px.
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        if (overflow > 0) {
          failures.push(`${name} ${width}px ${scheme}: scrolls sideways by ${overflow}px`);
        }
      }
    }
  }
  await page.close();
  assert.deepEqual(failures, []);
});

// The element with focus, and whether a visible outline shows it.
async function focused(page) {
  return page.evaluate(() => {
    const element = document.activeElement;
    const style = getComputedStyle(element);
    return {
      id: element.id,
      tag: element.tagName.toLowerCase(),
      text: element.textContent.trim(),
      href: element.getAttribute('href') ?? '',
      visible: element.matches(':focus-visible') && style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
    };
  });
}

// Tabs until the focused element passes the check, each stop with its focus visible.
async function tabTo(page, check, what) {
  for (let step = 0; step < 40; ++step) {
    await page.keyboard.press('Tab');
    const now = await focused(page);
    assert.ok(now.visible, `focus not visible on ${now.tag}#${now.id} ${now.text}`);
    if (check(now)) {
      return now;
    }
  }
  assert.fail(`Tab never reached ${what}`);
}

test('a search by keyboard alone: Tab to each field, type, Enter, the first result and its links', async () => {
  const page = await context.newPage();
  await page.setViewportSize({ width: 320, height: 640 });
  await open(page, '/');
  await tabTo(page, (f) => f.id === 'nome-cognome', 'the surname');
  await page.keyboard.type('Rossi');
  await tabTo(page, (f) => f.id === 'nome-nome', 'the given name');
  await tabTo(page, (f) => f.id === 'nome-dove', 'the place');
  await page.keyboard.type('Roma');
  await Promise.all([page.waitForURL('**/cerca/nome?**'), page.keyboard.press('Enter')]);
  assert.equal(new URL(page.url()).search, '?cognome=Rossi&nome=&dove=Roma');
  assert.equal(await page.inputValue('#nome-cognome'), 'Rossi');
  assert.equal(await page.inputValue('#nome-dove'), 'Roma');

  const first = await tabTo(page, (f) => f.href.startsWith('/cerca/nome/voce?'), 'the first result');
  assert.equal(first.text, 'Rossi Anna Maria');
  const dial = await tabTo(page, (f) => f.href.startsWith('tel:'), 'its number');
  assert.equal(dial.href, 'tel:+39067654321');
  // Back to the first result, then into its page.
  await page.keyboard.press('Shift+Tab');
  await Promise.all([page.waitForURL('**/cerca/nome/voce?**'), page.keyboard.press('Enter')]);
  assert.equal(await page.textContent('h1'), 'Rossi Anna Maria');
  const links = [];
  for (const text of ['Chiama', 'Vedi sulla mappa (OpenStreetMap)', 'Salva nel telefono', 'Torna ai risultati']) {
    links.push((await tabTo(page, (f) => f.text === text, text)).href);
  }
  assert.equal(links[0], 'tel:+39067654321');
  assert.match(links[1], /^https:\/\/www\.openstreetmap\.org\/search\?query=Via%20Roma%2014%2C%2000184%20Roma$/);
  assert.match(links[2], /^\/cerca\/nome\/voce\.vcf\?/);
  await Promise.all([page.waitForURL('**/cerca/nome?**'), page.keyboard.press('Enter')]);
  assert.equal(await page.inputValue('#nome-cognome'), 'Rossi');
  await page.close();
});

test('hostile entries and typed values come back as text, never markup or script', async () => {
  const page = await context.newPage();
  const dialogs = [];
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.message());
    dialog.dismiss();
  });
  // Windows-1252's characters for 0x80 to 0x9F, the unassigned five as C1 controls; the rest are Latin-1's.
  const high = [0x20AC, 0x81, 0x201A, 0x192, 0x201E, 0x2026, 0x2020, 0x2021, 0x2C6, 0x2030, 0x160, 0x2039, 0x152, 0x8D,
    0x17D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x2DC, 0x2122, 0x161, 0x203A, 0x153, 0x9D,
    0x17E, 0x178];
  const everyByte = String.fromCodePoint(...Array.from({ length: 0xE0 }, (_, i) => i + 0x20)
    .map((byte) => (byte >= 0x80 && byte <= 0x9F ? high[byte - 0x80] : byte)));
  const cases = [
    ['/cerca/nome?cognome=%3Cscript%3Ealert(1)%3C%2Fscript%3E&nome=&dove=Roma',
      '<script>alert(1)</script> "Mario" \'Bob\'', 'javascript:alert(1) 1"><b>x</b>'],
    ['/cerca/nome?cognome=Tutti&nome=&dove=Roma', `Tutti ${everyByte}`, 'Via Roma <i>'],
  ];
  for (const [target, name, street] of cases) {
    await open(page, target);
    assert.equal(await page.locator('h3').count(), 1, target);
    assert.equal(await page.textContent('h3'), name);
    assert.equal(await page.textContent('.voci p'), `${street}, 00185 Roma (RM)`);
    assert.equal(await page.locator('main script, main b, main i').count(), 0);
    const schemes = await page.$$eval('a[href]', (links) => links.map((a) => new URL(a.href).protocol));
    assert.deepEqual([...new Set(schemes)].filter((s) => !['http:', 'https:', 'tel:'].includes(s)), []);
    await page.click('h3 a');
    assert.equal(await page.textContent('h1'), name);
  }
  await open(page, '/cerca/nome?cognome=%22%3E%3Cscript%3Ealert(2)%3C%2Fscript%3E&nome=%27%3E&dove=');
  assert.equal(await page.inputValue('#nome-cognome'), '"><script>alert(2)</script>');
  assert.equal(await page.inputValue('#nome-nome'), "'>");
  assert.equal(await page.getAttribute('#nome-dove', 'aria-invalid'), 'true');
  assert.equal(await page.textContent('#nome-dove-errore'), 'Il campo Località non può essere vuoto.');
  assert.deepEqual(dialogs, []);
  await page.close();
});

test('screenshots of the home page and a result page at 1280 and 320 px', async () => {
  const folder = process.env.RUBRICON_SCREENSHOTS;
  mkdirSync(folder, { recursive: true });
  const page = await context.newPage();
  await page.emulateMedia({ colorScheme: 'light' });
  for (const width of widths) {
    await page.setViewportSize({ width, height: 900 });
    for (const [name, target] of [['home', '/'], ['risultati', pages['by name']]]) {
      await open(page, target);
      await page.screenshot({ path: path.join(folder, `${name}-${width}.png`), fullPage: true });
    }
  }
  await page.close();
});
