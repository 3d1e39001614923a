// Runs a WebAssembly module for WASI under Node's node:wasi, and ends with the module's exit code. The module gets
// its arguments, this process's environment and its three standard streams, and nothing else: no directory is
// opened to it.
// Usage: node --experimental-wasi-unstable-preview1 --no-warnings run_wasi.mjs MODULE [ARGUMENT...]
import { readFile } from 'node:fs/promises';
import process from 'node:process';
import { WASI } from 'node:wasi';

const [modulePath, ...args] = process.argv.slice(2);
const wasi = new WASI({
    version: 'preview1',
    args: [modulePath, ...args],
    env: process.env,
    returnOnExit: true,
});
const module = await WebAssembly.compile(await readFile(modulePath));
const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi.wasiImport });
process.exitCode = wasi.start(instance);
