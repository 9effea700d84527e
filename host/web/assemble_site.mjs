// Build step: the page a school can host. From the one-file page it writes a folder with the
// page as index.html, whose style and scripts are files beside it (so that the site runs under a
// Content-Security-Policy that allows no inline script or style, and declares that policy
// itself); the page also names its web app manifest and icons, and a script of the site's own
// registers the service worker that keeps the site for offline use and brings a new build in.
// The one-file page itself is left as it is: opened from disk it needs none of these.
//   node assemble_site.mjs SOURCE_DIR PAGE.html ICON.svg OUT_DIR
// The PNG icons are rendered into OUT_DIR/icons beforehand (rsvg-convert).
import {createHash} from 'node:crypto';
import {copyFileSync, mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';

const [sourceDir, pagePath, iconPath, outDir] = process.argv.slice(2);
mkdirSync(join(outDir, 'icons'), {recursive: true});
copyFileSync(iconPath, join(outDir, 'icons', 'brunomel.svg'));
copyFileSync(join(sourceDir, 'brunomel.webmanifest'), join(outDir, 'brunomel.webmanifest'));
copyFileSync(join(sourceDir, 'site.js'), join(outDir, 'site.js'));

// The policy the site runs under, served with it or not: its own files only, WebAssembly
// compiled from the bytes its script carries, images of its own or data: URLs.
const kPolicy = [
  "default-src 'self'",
  "script-src 'self' 'wasm-unsafe-eval'",
  "style-src 'self'",
  "img-src 'self' data:",
  "worker-src 'self'",
  "manifest-src 'self'",
].join('; ');

const page = readFileSync(pagePath, 'utf8');
// The one-file page's inline parts, each taken out to a file: its one style, then its scripts
// (the modules, then the page's), which hold no closing tag of their own.
const styles = [...page.matchAll(/<style>([^]*?)<\/style>\n?/g)];
const scripts = [...page.matchAll(/<script>([^]*?)<\/script>\n?/g)];
const kScriptFiles = ['brunomel-modules.js', 'brunomel.js'];
if (styles.length !== 1 || scripts.length !== kScriptFiles.length) {
  throw new Error(`${pagePath} has not one style and ${kScriptFiles.length} scripts inline`);
}
writeFileSync(join(outDir, 'brunomel.css'), styles[0][1]);
scripts.forEach((found, i) => writeFileSync(join(outDir, kScriptFiles[i]), found[1]));

const head = `<meta http-equiv="Content-Security-Policy" content="${kPolicy}">
<link rel="manifest" href="brunomel.webmanifest">
<link rel="icon" href="icons/brunomel.svg" type="image/svg+xml">
<link rel="apple-touch-icon" href="icons/brunomel-192.png">
<meta name="theme-color" content="#000000">
<link rel="stylesheet" href="brunomel.css">
<script src="site.js"></script>
`;
let next = 0;
const index = page
  .replace(/<meta http-equiv="Content-Security-Policy"[^>]*>\n?/, '')
  .replace(/<link rel="icon"[^>]*>\n?/, '')
  .replace(styles[0][0], '')
  .replace(/<script>[^]*?<\/script>/g, () => `<script src="${kScriptFiles[next++]}"></script>`)
  .replace('</head>', () => `${head}</head>`);
if (/<script>|<style|\sstyle=|\son[a-z]+=/i.test(index)) {
  throw new Error('index.html still holds an inline script, style or event handler');
}
writeFileSync(join(outDir, 'index.html'), index);

// The files the worker keeps, as the site names them: "./" is how a visitor usually asks for
// index.html.
const files = [
  'index.html',
  'brunomel.css',
  'site.js',
  ...kScriptFiles,
  'brunomel.webmanifest',
  'icons/brunomel.svg',
  'icons/brunomel-192.png',
  'icons/brunomel-512.png',
];
const hash = createHash('sha256');
for (const file of files) hash.update(readFileSync(join(outDir, file)));
const template = readFileSync(join(sourceDir, 'service-worker.js'), 'utf8');
if (!template.includes('@CACHE@') || !template.includes('[/* FILES */]')) {
  throw new Error('service-worker.js lacks the cache name or the file list to fill in');
}
const worker = template
  .replace('@CACHE@', () => `brunomel-${hash.digest('hex').slice(0, 16)}`)
  .replace('[/* FILES */]', () => JSON.stringify(['./', ...files]));
writeFileSync(join(outDir, 'service-worker.js'), worker);
