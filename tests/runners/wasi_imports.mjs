// Fails unless the WebAssembly module asks its runtime for exactly one thing: WASI's proc_exit, the exit.
// Usage: node wasi_imports.mjs MODULE
import { readFile } from 'node:fs/promises';
import process from 'node:process';

const module = await WebAssembly.compile(await readFile(process.argv[2]));
const imports = WebAssembly.Module.imports(module).map(({ module, name, kind }) => `${module}.${name} (${kind})`);
const expected = ['wasi_snapshot_preview1.proc_exit (function)'];
if (JSON.stringify(imports) !== JSON.stringify(expected)) {
    console.log(`FAILED: the module imports ${JSON.stringify(imports)}, not ${JSON.stringify(expected)}`);
    process.exitCode = 1;
} else {
    console.log(`the module imports ${expected[0]} and nothing else`);
}
