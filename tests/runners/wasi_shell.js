// Runs a WebAssembly module for WASI in a JavaScript shell, JavaScriptCore's jsc or SpiderMonkey's gjs, on the
// shim the page uses, and prints the run's report (web/report.js) as one line of JSON. A shell's own exit status
// says nothing of the module's (jsc's quit(n) exits 0 whatever n is): the report carries it.
//   jsc tests/runners/wasi_shell.js -- SHIM REPORT MODULE [ARGUMENT...]
//   gjs tests/runners/wasi_shell.js SHIM REPORT MODULE [ARGUMENT...]
const inJsc = typeof readFile === 'function';
const [shimPath, reportPath, modulePath, ...moduleArgs] = inJsc ? arguments : ARGV;
const read = inJsc ? (path) => new Uint8Array(readFile(path, 'binary'))
                   : (path) => imports.gi.GLib.file_get_contents(path)[1];

// What the shim needs of a browser that a shell may lack: UTF-8 both ways, and a clock.
if (typeof TextEncoder === 'undefined') {
    globalThis.TextEncoder = class {
        encode(text) {
            const bytes = unescape(encodeURIComponent(text));
            return Uint8Array.from(bytes, (character) => character.charCodeAt(0));
        }
    };
    globalThis.TextDecoder = class {
        decode(bytes = new Uint8Array()) {
            let text = '';
            for (const byte of new Uint8Array(bytes.buffer || bytes, bytes.byteOffset || 0, bytes.byteLength)) {
                text += String.fromCharCode(byte);
            }
            try {
                return decodeURIComponent(escape(text));
            } catch {
                return text; // not UTF-8: shown byte by byte
            }
        }
    };
}
if (typeof performance === 'undefined') {
    globalThis.performance = { now: () => Date.now() };
}
if (typeof console === 'undefined') {
    globalThis.console = { log: print, error: print, warn: print };
}

// Both scripts are plain scripts: evaluated globally, they leave WasiShim and tablecopyRunWasi behind.
const decoder = new TextDecoder();
(0, eval)(decoder.decode(read(shimPath)) + '\n' + decoder.decode(read(reportPath)) +
    '\nglobalThis.WasiShim = WasiShim; globalThis.tablecopyRunWasi = tablecopyRunWasi;');
let report;
try {
    report = globalThis.tablecopyRunWasi(globalThis.WasiShim, read(modulePath), [modulePath, ...moduleArgs]);
} catch (error) {
    report = { error: String(error) }; // a module that does not compile
}
print(JSON.stringify(report));
