// Build step: puts the page together from its template, its style, its script (the modules of
// page/, joined) and the two compiled modules (each a factory script and its WebAssembly,
// compressed), so that one file works from disk or any server.
//   node assemble_page.mjs SOURCE_DIR ASYNCIFY_MODULE.js NATIVE_MODULE.js OUT.html
import {createHash} from 'node:crypto';
import {mkdirSync, readdirSync, readFileSync, writeFileSync} from 'node:fs';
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
// The page's script is a set of ES modules in page/, entered at page/main.js. The page must be
// one file that works from disk too, where a browser loads no module, so the build joins them as
// a browser runs them: each module once, after the modules it imports (in the order it imports
// them), all in one function's scope with the decoder before them. The imports and the `export`
// keywords are taken out, which keeps the meaning only while every import names an export of its
// module by that export's own name and no two modules declare one name: both are checked here.
const Join = (dir, entry) => {
  const modules = new Map(); // file: {code, declared, exported, imports}, in the order they run
  const visit = (file) => {
    if (modules.has(file)) return; // run already, or importing it now (a cycle)
    const code = read(join(dir, file));
    const ast = acorn.parse(code, {ecmaVersion: 'latest', sourceType: 'module'});
    const module = {code: '', declared: [], exported: new Set(), imports: []};
    modules.set(file, module);
    const fail = (node, what) => {
      throw new Error(`page/${file}: ${what}: ${code.slice(node.start, node.end).split('\n')[0]}`);
    };
    const namesOf = (node) => {
      if (node.type === 'FunctionDeclaration' || node.type === 'ClassDeclaration') {
        return [node.id.name];
      }
      if (node.type !== 'VariableDeclaration') return [];
      return node.declarations.map((declarator) => {
        if (declarator.id.type !== 'Identifier') fail(declarator, 'declare one name at a time');
        return declarator.id.name;
      });
    };
    let at = 0;
    for (const node of ast.body) {
      if (node.type === 'ImportDeclaration') {
        if (!/^\.\/[a-z_]+\.js$/.test(node.source.value)) fail(node, 'import a module of page/');
        const from = node.source.value.slice(2);
        for (const specifier of node.specifiers) {
          if (
            specifier.type !== 'ImportSpecifier' ||
            specifier.imported.name !== specifier.local.name
          ) {
            fail(node, 'import names as they are exported');
          }
          module.imports.push({name: specifier.local.name, from});
        }
        module.code += code.slice(at, node.start);
        at = node.end;
        visit(from);
      } else if (node.type === 'ExportNamedDeclaration' && node.declaration) {
        for (const name of namesOf(node.declaration)) module.exported.add(name);
        module.declared.push(...namesOf(node.declaration));
        module.code += code.slice(at, node.start);
        at = node.declaration.start;
      } else if (node.type.startsWith('Export')) {
        fail(node, 'export a declaration');
      } else {
        module.declared.push(...namesOf(node));
      }
    }
    module.code += code.slice(at);
    // Its imports have run: this module runs next. (A Map keeps the order of its first setting,
    // so take it out and put it back at the end.)
    modules.delete(file);
    modules.set(file, module);
  };
  visit(entry);
  const declaredIn = new Map();
  for (const [file, module] of modules) {
    for (const name of module.declared) {
      if (declaredIn.has(name)) {
        throw new Error(`page/${file} and page/${declaredIn.get(name)} both declare ${name}`);
      }
      declaredIn.set(name, file);
    }
  }
  for (const [file, module] of modules) {
    for (const {name, from} of module.imports) {
      if (!modules.get(from).exported.has(name)) {
        throw new Error(`page/${file} imports ${name}, which page/${from} does not export`);
      }
    }
  }
  const unused = readdirSync(dir).filter((file) => file.endsWith('.js') && !modules.has(file));
  if (unused.length > 0) throw new Error(`no module imports page/${unused.join(', page/')}`);
  return [...modules.values()].map((module) => module.code).join('\n');
};
const pageScript = `'use strict';
(() => {
${read(join(sourceDir, 'inflate.js'))}
${Join(join(sourceDir, 'page'), 'main.js')}
})();
`;
const style = read(join(sourceDir, 'page.css')).replace(/\/\*[^]*?\*\//g, '');
const moduleCode = inline(moduleScripts);
const script = inline(compact(pageScript));
// The page's own Content-Security-Policy: nothing runs or styles it but its own inline scripts
// and style, named by their hashes, and the WebAssembly those scripts compile; nothing is fetched
// (its one image is the empty icon, a data: URL). Opened from disk it has no server to send one.
const Hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const policy = [
  "default-src 'none'",
  `script-src ${Hash(moduleCode)} ${Hash(script)} 'wasm-unsafe-eval'`,
  `style-src ${Hash(style)}`,
  'img-src data:',
].join('; ');
const kCharset = '<meta charset="utf-8">\n';
const template = read(join(sourceDir, 'page.html'));
if (!template.includes(kCharset)) throw new Error('page.html has no <meta charset="utf-8"> line');
const page = template
  .replace(/<!--[^]*?-->\n?/g, '')
  .replace(
    kCharset,
    () => `${kCharset}<meta http-equiv="Content-Security-Policy" content="${policy}">\n`,
  )
  .replace('/*STYLE*/', () => style)
  .replace('/*MODULE*/', () => moduleCode)
  .replace('/*PAGE*/', () => script);
mkdirSync(dirname(outPath), {recursive: true});
writeFileSync(outPath, page);
