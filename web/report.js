// Runs a WebAssembly module for WASI and reports what it did: the imports it asks for, its exit code, how often
// it made each WASI call, and the bytes it wrote on each standard stream. A plain script, shared by the page, the
// JavaScript shells and the Node driver of the tests: it uses nothing but the language and WebAssembly. Modules
// are compiled and run synchronously: not every shell has WebAssembly's promises (gjs has not), and browsers
// compile modules of this size on the main thread.

// tablecopyRunCounted(module, wasi) -> {imports, exitCode, calls, error}: the compiled module run on any WASI
// implementation with a wasiImport object and start(instance) (the shim's, Node's), each of its calls counted.
function tablecopyRunCounted(module, wasi) {
    const imports = WebAssembly.Module.imports(module).map(({ module: from, name }) => `${from}.${name}`);
    const calls = {};
    const counted = {};
    for (const [name, call] of Object.entries(wasi.wasiImport)) {
        counted[name] = (...values) => {
            calls[name] = (calls[name] || 0) + 1;
            return call(...values);
        };
    }
    const report = { imports, exitCode: null, calls, error: null };
    try {
        report.exitCode = wasi.start(new WebAssembly.Instance(module, { wasi_snapshot_preview1: counted }));
    } catch (error) {
        // A module that links to what the implementation lacks, or traps: no exit code to report.
        report.error = String(error);
    }
    return report;
}

// tablecopyRunWasi(shim, bytes, args) -> {imports, exitCode, calls, streamBytes, streamText, error}: the module
// on @bjorn3/browser_wasi_shim, with its arguments (args, the first being its name), no environment, no
// directory, and three empty in-memory files as descriptors 0, 1 and 2.
function tablecopyRunWasi(shim, bytes, args) {
    const streams = [new shim.File([]), new shim.File([]), new shim.File([])];
    const wasi = new shim.WASI(args, [], streams.map((file) => new shim.OpenFile(file)), { debug: false });
    const report = tablecopyRunCounted(new WebAssembly.Module(bytes), wasi);
    const decoder = new TextDecoder('utf-8');
    report.streamBytes = streams.map((file) => file.data.byteLength);
    report.streamText = streams.map((file) => decoder.decode(file.data));
    return report;
}
