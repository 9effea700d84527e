// The module this browser runs, from the bytes the page carries: the native one's wait is the
// import the browser suspends at, and its run the export that returns a promise. `page` is what
// the C++ end of the page calls (host/web/web_host.cpp).
import {kNative} from './wait.js';

export let module = null; // the loaded module's instance
export let nativeRun = null;
export function LoadModule(page) {
  const {size, deflated, runExport} = brunomelModules[kNative ? 'native' : 'asyncify'];
  const bytes = Inflate(
    Uint8Array.from(atob(deflated), (c) => c.charCodeAt(0)),
    size,
  );
  const factory = kNative ? createBrunomelNative : createBrunomel;
  return factory({
    page,
    instantiateWasm(imports, receive) {
      if (kNative) {
        const env = Object.values(imports).find((functions) =>
          Object.values(functions).some((f) => f.name === 'PageWait'),
        );
        const name = Object.keys(env).find((key) => env[key].name === 'PageWait');
        env[name] = new WebAssembly.Suspending(env[name]);
      }
      WebAssembly.instantiate(bytes, imports).then(({instance, module: compiled}) => {
        if (kNative) nativeRun = WebAssembly.promising(instance.exports[runExport]);
        receive(instance, compiled);
      });
      return {};
    },
  }).then((instance) => {
    module = instance;
    return instance;
  });
}
