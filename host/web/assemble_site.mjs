// Build step: the page a school can host. From the one-file page it writes a folder with the
// page as index.html (which also names its web app manifest and icons, and registers the
// service worker that keeps the site for offline use), the manifest, the icons and the worker.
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

// Registered only where a worker can be (http on 127.0.0.1 or localhost, or https): from disk
// the page runs without one, as the one-file page does.
const head = `<link rel="manifest" href="brunomel.webmanifest">
<link rel="icon" href="icons/brunomel.svg" type="image/svg+xml">
<link rel="apple-touch-icon" href="icons/brunomel-192.png">
<meta name="theme-color" content="#000000">
<script>
if (window.isSecureContext && location.protocol.startsWith('http') && navigator.serviceWorker) {
  navigator.serviceWorker.register('service-worker.js').catch(() => {});
}
</script>
`;
const page = readFileSync(pagePath, 'utf8');
if (!page.includes('</head>')) throw new Error(`${pagePath} has no </head>`);
const index = page
  .replace(/<link rel="icon"[^>]*>\n?/, '')
  .replace('</head>', () => `${head}</head>`);
writeFileSync(join(outDir, 'index.html'), index);

// The files the worker keeps, as the site names them: "./" is how a visitor usually asks for
// index.html.
const files = [
  'index.html',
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
