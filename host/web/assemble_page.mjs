// Build step: puts the page together from its template, its style, its script and the compiled
// module (which carries its WebAssembly inside), so that one file works from disk or any server.
//   node assemble_page.mjs SOURCE_DIR MODULE.js OUT.html
import {readFileSync, writeFileSync, mkdirSync} from 'node:fs';
import {dirname, join} from 'node:path';

const [sourceDir, modulePath, outPath] = process.argv.slice(2);
const read = (path) => readFileSync(path, 'utf8');
// A script may not contain its own closing tag.
const inline = (code) => code.replace(/<\/script/gi, '<\\/script');
const page = read(join(sourceDir, 'page.html'))
    .replace('/*STYLE*/', () => read(join(sourceDir, 'page.css')))
    .replace('/*MODULE*/', () => inline(read(modulePath)))
    .replace('/*PAGE*/', () => inline(read(join(sourceDir, 'page.js'))));
mkdirSync(dirname(outPath), {recursive: true});
writeFileSync(outPath, page);
