// Runs a WebAssembly module for WASI under one JavaScript engine and judges what the engine reports the module did:
// its imports, its exit code, how often it made each WASI call, and the bytes it wrote on descriptors 0 to 2.
// Usage: node wasi_engines.mjs PAGE NPM ENGINE EXPECTED MODULE [--from-file]
//   PAGE      the page the web build makes (index.html, report.js, the shim), which the shells and Node use too
//   NPM       the node_modules the web build installs (puppeteer-core, @wasmer/sdk, axe-core)
//   ENGINE    node (node:wasi), chromium or firefox (the page, headless), jsc or gjs (the shells), wasmer
//             (@wasmer/sdk, in this Node)
//   EXPECTED  what the module must be seen doing, one of the expectations below
//   --from-file  the browsers open PAGE's own index.html from file://, with MODULE beside it (a download's)
// In a browser the page is judged too: served, every request it makes succeeds (from file://, a browser may refuse
// it its neighbour, which it then has the user choose), and axe-core finds no accessibility violation in it once the
// module has run.
// Exits 0 when the report is as expected, 1 when not, 77 (a skip) when the engine is not installed here.
import { spawnSync } from 'node:child_process';
import { closeSync, copyFileSync, existsSync, openSync, readFileSync, statSync } from 'node:fs';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { basename, delimiter, dirname, join, resolve } from 'node:path';
import process from 'node:process';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { runInThisContext } from 'node:vm';
import { WASI } from 'node:wasi';

const [pageDirectory, npmDirectory, engine, expected, modulePath, mode] = process.argv.slice(2);
const fromFile = mode === '--from-file';
const timeLimit = 90_000; // milliseconds for the whole run, a browser's start included
const promise = { imports: ['wasi_snapshot_preview1.proc_exit'], exitCode: 0, calls: { proc_exit: 1 },
    streamBytes: [0, 0, 0] };
// The program keeps its promise; each control breaks it one way, which every engine must see; a test program
// passes. "made" names calls the module must be seen making, where the engine counts them.
const expectations = {
    promise,
    writes: { exitCode: 0, streamBytes: [0, 8, 0], made: ['fd_write'], breaks: true },
    'exits-3': { exitCode: 3, streamBytes: [0, 0, 0], made: ['proc_exit'], breaks: true },
    reads: { exitCode: 0, streamBytes: [0, 0, 0], made: ['fd_read'], breaks: true },
    passes: { exitCode: 0 },
};

function skip(why) {
    console.log(`SKIPPED: ${why}`);
    process.exit(77);
}

function onPath(name) {
    for (const directory of (process.env.PATH || '').split(delimiter)) {
        const candidate = join(directory, name);
        if (directory !== '' && existsSync(candidate) && statSync(candidate).isFile()) {
            return candidate;
        }
    }
    return null;
}

function requireProgram(name, packageName) {
    const path = onPath(name);
    if (path === null) {
        skip(`${name} is not installed here: apt-get install ${packageName}`);
    }
    return path;
}

// A package of the web build's npm/, or a skip naming what installs it.
async function npmPackage(name) {
    let path;
    try {
        path = createRequire(resolve(npmDirectory, 'package.json')).resolve(name);
    } catch {
        return skip(`${name} is not in ${npmDirectory}: the web build installs it with npm (apt-get install npm)`);
    }
    return import(pathToFileURL(path).href);
}

// node:wasi, with each of its calls counted as the page counts them (web/report.js), and three files of a directory
// of its own as descriptors 0 to 2.
async function underNode() {
    runInThisContext(readFileSync(join(pageDirectory, 'report.js'), 'utf8')); // defines tablecopyRunCounted
    const work = await mkdtemp(join(tmpdir(), 'wasi-engine-'));
    try {
        const paths = [0, 1, 2].map((fd) => join(work, `fd${fd}`));
        const fds = paths.map((path) => openSync(path, 'w+'));
        const wasi = new WASI({ version: 'preview1', args: [modulePath], env: {}, stdin: fds[0], stdout: fds[1],
            stderr: fds[2], returnOnExit: true });
        const report = tablecopyRunCounted(await WebAssembly.compile(await readFile(modulePath)), wasi);
        fds.forEach((fd) => closeSync(fd));
        report.streamBytes = paths.map((path) => statSync(path).size);
        report.streamText = paths.map((path) => readFileSync(path, 'utf8'));
        return report;
    } finally {
        await rm(work, { recursive: true, force: true });
    }
}

// The page in a headless browser, served from a server of its own on the loopback, or opened from file://.
async function inBrowser(name) {
    const executable = name === 'chromium' ? requireProgram('chromium', 'chromium')
        : requireProgram('firefox-esr', 'firefox-esr');
    const { default: puppeteer } = await npmPackage('puppeteer-core');
    let server = null;
    let url;
    if (fromFile) {
        url = pathToFileURL(join(pageDirectory, 'index.html')).href;
    } else {
        // The page's own files, and the module under test as modules/NAME.
        server = createServer((request, response) => {
            const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
            const file = path === `/modules/${basename(modulePath)}` ? modulePath : join(pageDirectory, basename(path));
            if (!existsSync(file) || dirname(path) !== (file === modulePath ? '/modules' : '/')) {
                response.writeHead(404).end();
                return;
            }
            const type = file.endsWith('.wasm') ? 'application/wasm' : file.endsWith('.js') ? 'text/javascript'
                : 'text/html';
            response.writeHead(200, { 'Content-Type': type }).end(readFileSync(file));
        });
        await new Promise((started) => server.listen(0, '127.0.0.1', started));
        url = `http://127.0.0.1:${server.address().port}/index.html?module=modules/${basename(modulePath)}`;
    }
    // Chromium's sandbox cannot start as root; it stays on for everyone else.
    const args = process.getuid && process.getuid() === 0 && name === 'chromium' ? ['--no-sandbox'] : [];
    const browser = await puppeteer.launch({ browser: name === 'chromium' ? 'chrome' : 'firefox',
        executablePath: executable, headless: true, args, timeout: 60_000 });
    try {
        const page = await browser.newPage();
        const failedRequests = [];
        page.on('requestfailed', (request) => failedRequests.push(`${request.url()}: ${request.failure()?.errorText}`));
        page.on('response', (response) => {
            if (response.status() >= 400) {
                failedRequests.push(`${response.url()}: ${response.status()}`);
            }
        });
        await page.goto(url);
        const state = () => page.$eval('#report', (element) => element.dataset.state);
        await page.waitForFunction(() => document.getElementById('report').dataset.state !== 'running',
            { timeout: 60_000 });
        if ((await state()) === 'choosing') {
            // From file://, where the browser keeps the page from reading its neighbour: chosen as a user would.
            const input = await page.$('#module-file');
            await input.uploadFile(modulePath);
            await page.waitForFunction(() => document.getElementById('report').dataset.state !== 'choosing',
                { timeout: 60_000 });
        }
        const report = JSON.parse(await page.$eval('#report', (element) => element.textContent));
        report.page = { state: await state(), verdict: await page.$eval('#verdict', (element) => element.textContent),
            chosen: fromFile && !(await page.$eval('#chooser', (element) => element.hidden)), failedRequests };
        // axe-core, from the web build's npm/, run in the page as it stands once the module has run.
        const axe = createRequire(resolve(npmDirectory, 'package.json')).resolve('axe-core/axe.min.js');
        await page.addScriptTag({ content: readFileSync(axe, 'utf8') });
        report.page.violations = await page.evaluate(async () =>
            (await window.axe.run()).violations.map((violation) => `${violation.id}: ${violation.help}`));
        return report;
    } finally {
        await browser.close();
        server?.close();
    }
}

// A JavaScript shell, on the page's shim and report.js through tests/runners/wasi_shell.js. Its files are copies under
// plain names in a directory of their own, named from there: jsc reads a path beyond ASCII as Latin-1, and so could not
// open one of a clone's whose path has such a letter.
async function inShell(name) {
    const shell = name === 'jsc' ? requireProgram('jsc', 'libjavascriptcoregtk-4.0-bin') : requireProgram('gjs', 'gjs');
    const sources = { 'shell.js': join(dirname(fileURLToPath(import.meta.url)), 'wasi_shell.js'),
        'shim.js': join(pageDirectory, 'browser_wasi_shim.js'), 'report.js': join(pageDirectory, 'report.js'),
        'module.wasm': modulePath };
    const work = await mkdtemp(join(tmpdir(), 'wasi-shell-'));
    let run;
    try {
        for (const [copy, source] of Object.entries(sources)) {
            copyFileSync(source, join(work, copy));
        }
        const files = ['shim.js', 'report.js', 'module.wasm'];
        run = spawnSync(shell, name === 'jsc' ? ['shell.js', '--', ...files] : ['shell.js', ...files],
            { cwd: work, encoding: 'utf8', timeout: timeLimit, stdio: ['ignore', 'pipe', 'pipe'] });
    } finally {
        await rm(work, { recursive: true, force: true });
    }
    const lines = (run.stdout || '').trim().split('\n');
    try {
        return JSON.parse(lines[lines.length - 1]);
    } catch {
        return { error: `${name} printed no report (status ${run.status}): ${run.stdout}${run.stderr}` };
    }
}

// Wasmer's WASI, inside its own runtime (itself WebAssembly): what the module does within it cannot be counted
// from outside, so its report has no calls.
async function underWasmer() {
    const [major] = process.versions.node.split('.').map(Number);
    if (major < 20) {
        skip(`@wasmer/sdk needs Node 20 or later, and this is Node ${process.versions.node}`);
    }
    const { Wasmer } = await npmPackage('@wasmer/sdk/node');
    const bytes = await readFile(modulePath);
    const imports = WebAssembly.Module.imports(await WebAssembly.compile(bytes))
        .map(({ module: from, name }) => `${from}.${name}`);
    const wasmer = new Wasmer();
    try {
        const sandbox = await wasmer.sandboxes.create({ packages: [await wasmer.packages.load(bytes)] });
        try {
            const output = await sandbox.command('main', []).run({ check: false });
            const streams = [new Uint8Array(), output.stdout.bytes, output.stderr.bytes];
            return { imports, exitCode: output.reason === 'exited' ? output.exitCode : null, calls: null,
                streamBytes: streams.map((bytes) => bytes.byteLength),
                streamText: streams.map((bytes) => new TextDecoder().decode(bytes)),
                error: output.reason === 'exited' ? null : `ended by ${output.reason}` };
        } finally {
            await sandbox.close();
        }
    } finally {
        await wasmer.close();
    }
}

const engines = { node: underNode, chromium: () => inBrowser('chromium'), firefox: () => inBrowser('firefox'),
    jsc: () => inShell('jsc'), gjs: () => inShell('gjs'), wasmer: underWasmer };
const expectation = expectations[expected];
if (!engines[engine] || !expectation || !modulePath) {
    console.error(`usage: node wasi_engines.mjs PAGE NPM ${Object.keys(engines).join('|')} ` +
        `${Object.keys(expectations).join('|')} MODULE [--from-file]`);
    process.exit(2);
}
setTimeout(() => {
    console.log(`FAILED: ${engine} gave no report within ${timeLimit / 1000} s`);
    process.exit(1);
}, timeLimit).unref();

// Every difference from what is expected, and, for a control, that it would break the promise as seen.
function differences(report, wanted) {
    const found = [];
    const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
    if (report.error) {
        found.push(`the run failed: ${report.error}`);
    }
    for (const field of ['imports', 'exitCode', 'streamBytes']) {
        if (field in wanted && !same(report[field], wanted[field])) {
            found.push(`${field} is ${JSON.stringify(report[field])}, not ${JSON.stringify(wanted[field])}`);
        }
    }
    if (report.calls !== null) {
        if ('calls' in wanted && !same(report.calls, wanted.calls)) {
            found.push(`the calls are ${JSON.stringify(report.calls)}, not ${JSON.stringify(wanted.calls)}`);
        }
        for (const call of wanted.made || []) {
            if (!report.calls?.[call]) {
                found.push(`no ${call} call was seen`);
            }
        }
    }
    return found;
}

const report = await engines[engine]();
const resolvedModule = resolve(modulePath);
console.log(`${engine} on ${resolvedModule}: ${JSON.stringify(report)}`);
const found = differences(report, expectation);
if (expectation.breaks && differences(report, promise).length === 0) {
    found.push('it is reported as keeping the promise, which it breaks');
}
if (report.page && report.page.state !== 'done') {
    found.push(`the page ended "${report.page.state}": ${report.page.verdict}`);
}
for (const request of fromFile ? [] : report.page?.failedRequests || []) {
    found.push(`the page's request for ${request} failed`);
}
for (const violation of report.page?.violations || []) {
    found.push(`axe-core finds the page ${violation}`);
}
if (found.length > 0) {
    console.log(`FAILED: under ${engine}, not as expected (${expected}):\n  ${found.join('\n  ')}`);
    process.exit(1);
}
console.log(`under ${engine} the module is seen as expected (${expected})` +
    (report.calls === null ? '; this engine counts no calls' : '') +
    (report.page?.chosen ? '; the page could not read its neighbour and was handed the module, as a user would' : '') +
    (report.page ? `;${fromFile ? '' : ' every request the page made succeeded, and'} axe-core finds no accessibility ` +
        'violation in it' : ''));
process.exit(0);
