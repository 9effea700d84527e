// Build step: puts the page together from its template, its style, its script and the two
// compiled modules (each a factory script and its WebAssembly, compressed), so that one file
// works from disk or any server.
//   node assemble_page.mjs SOURCE_DIR ASYNCIFY_MODULE.js NATIVE_MODULE.js OUT.html
import {readFileSync, writeFileSync, mkdirSync} from 'node:fs';
import {createRequire} from 'node:module';
import {dirname, join} from 'node:path';
import {deflateRawSync} from 'node:zlib';

// Debian's acorn, which emscripten's own optimizer uses (NODE_PATH=/usr/share/nodejs).
const acorn = createRequire(import.meta.url)('acorn');

const [sourceDir, asyncifyPath, nativePath, outPath] = process.argv.slice(2);
const read = (path) => readFileSync(path, 'utf8');
// A script may not contain its own closing tag.
const inline = (code) => code.replace(/<\/script/gi, '<\\/script');
// The page's script without its comments and indentation, which the page carries for nothing:
// the parser finds the comments and the template strings (whose lines are left as they are), so
// no string or regular expression is touched.
const compact = (code) => {
  const comments = [];
  const templates = [];
  for (const token of acorn.tokenizer(code, {ecmaVersion: 'latest', onComment: comments})) {
    if (token.type === acorn.tokTypes.template) templates.push([token.start, token.end]);
  }
  let out = '';
  let at = 0;
  for (const {start, end} of comments) {
    // A comment that spans lines still ends a line (automatic semicolons), any other one still
    // parts two tokens.
    out += code.slice(at, start) + (code.slice(start, end).includes('\n') ? '\n' : ' ');
    at = end;
  }
  out += code.slice(at);
  if (templates.some(([start, end]) => code.slice(start, end).includes('\n'))) return out;
  return out
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '')
    .join('\n');
};
// The template's and the style's comments go too (neither holds a string that looks like one).
// Each module's WebAssembly, compressed, with its size; and the name the native module exports
// brunomel_run by, which the page needs to wrap it (the factory names its exports shortly).
const Wasm = (modulePath) => {
  const bytes = readFileSync(modulePath.replace(/\.js$/, '.wasm'));
  const deflated = deflateRawSync(bytes, {level: 9}).toString('base64');
  return {size: bytes.length, deflated};
};
const nativeScript = read(nativePath);
const runExport = /Module\["_brunomel_run"\]=Module\["asm"\]\["([^"]+)"\]/.exec(nativeScript);
if (!runExport) throw new Error(`${nativePath} does not say what it exports brunomel_run as`);
const modules = {
  asyncify: Wasm(asyncifyPath),
  native: {...Wasm(nativePath), runExport: runExport[1]},
};
const moduleScripts = [
  read(asyncifyPath),
  nativeScript,
  `var brunomelModules = ${JSON.stringify(modules)};`,
].join('\n');
const pageScript = read(join(sourceDir, 'page.js')).replace('/*INFLATE*/', () =>
  read(join(sourceDir, 'inflate.js')),
);
const page = read(join(sourceDir, 'page.html'))
  .replace(/<!--[^]*?-->\n?/g, '')
  .replace('/*STYLE*/', () => read(join(sourceDir, 'page.css')).replace(/\/\*[^]*?\*\//g, ''))
  .replace('/*MODULE*/', () => inline(moduleScripts))
  .replace('/*PAGE*/', () => inline(compact(pageScript)));
mkdirSync(dirname(outPath), {recursive: true});
writeFileSync(outPath, page);
