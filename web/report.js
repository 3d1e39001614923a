// Runs a WebAssembly module for WASI on @bjorn3/browser_wasi_shim, and reports what it did: the imports it asks
// for, its exit code, how often it made each WASI call, and the bytes it wrote on each standard stream. A plain
// script, shared by the page and the JavaScript shells: it uses nothing but the language and WebAssembly.
//   tablecopyRunWasi(shim, bytes, args) -> {imports, exitCode, calls, streamBytes, streamText, error}
// The module gets its arguments (args, the first being its name), no environment, no directory, and three empty
// in-memory files as descriptors 0, 1 and 2. It is compiled and run synchronously: not every shell has
// WebAssembly's promises (gjs has not), and browsers compile modules of this size on the main thread.
function tablecopyRunWasi(shim, bytes, args) {
    const module = new WebAssembly.Module(bytes);
    const imports = WebAssembly.Module.imports(module).map(({ module: from, name }) => `${from}.${name}`);
    const streams = [new shim.File([]), new shim.File([]), new shim.File([])];
    const wasi = new shim.WASI(args, [], streams.map((file) => new shim.OpenFile(file)), { debug: false });
    const calls = {};
    const counted = {};
    for (const [name, call] of Object.entries(wasi.wasiImport)) {
        counted[name] = (...values) => {
            calls[name] = (calls[name] || 0) + 1;
            return call(...values);
        };
    }
    const report = { imports, exitCode: null, calls, streamBytes: [], streamText: [], error: null };
    try {
        const instance = new WebAssembly.Instance(module, { wasi_snapshot_preview1: counted });
        report.exitCode = wasi.start(instance);
    } catch (error) {
        // A module that links to what the shim lacks, or traps: no exit code to report.
        report.error = String(error);
    }
    const decoder = new TextDecoder('utf-8');
    report.streamBytes = streams.map((file) => file.data.byteLength);
    report.streamText = streams.map((file) => decoder.decode(file.data));
    return report;
}
