// The Orvello extension: the language server as the client, and Play, Stop and Render through orvello2wav.
const vscode = require('vscode');
const {spawn} = require('child_process');
const path = require('path');
const {LanguageClient} = require('vscode-languageclient/node');

let client;
let player;          // the orvello2wav process that plays
let follow;          // the timer that marks the sounding notes
const sounding = vscode.window.createTextEditorDecorationType({
  backgroundColor: new vscode.ThemeColor('editor.wordHighlightStrongBackground'),
  border: '1px solid', borderColor: new vscode.ThemeColor('editorCursor.foreground'),
});

const setting = (name) => vscode.workspace.getConfiguration('orvello').get(name);

// The piece of the active editor, saved first: the program reads the file.
async function activePiece() {
  const editor = vscode.window.activeTextEditor;
  if (!editor || editor.document.languageId !== 'orvello') {
    vscode.window.showErrorMessage('Orvello: open an .orv or .mml piece first');
    return null;
  }
  if (editor.document.isDirty) await editor.document.save();
  return editor;
}

function stop() {
  if (player) player.kill('SIGINT');
  player = undefined;
  clearInterval(follow);
  for (const e of vscode.window.visibleTextEditors) e.setDecorations(sounding, []);
}

// Plays from startMs on, and marks the notes sounding in the text as it goes.
async function play(startMs) {
  const editor = await activePiece();
  if (!editor) return;
  stop();
  const args = ['--play', editor.document.uri.fsPath];
  if (startMs > 0) args.push('--start', (startMs / 1000).toFixed(3));
  const started = Date.now();
  player = spawn(setting('program'), args, {stdio: ['ignore', 'ignore', 'pipe']});
  const me = player;
  player.on('error', (e) => vscode.window.showErrorMessage(`Orvello: cannot run ${setting('program')}: ${e.message}`));
  player.on('exit', () => { if (player === me) stop(); });
  const uri = editor.document.uri.toString();
  follow = setInterval(async () => {
    const msec = startMs + (Date.now() - started);
    const notes = await client.sendRequest('orvello/notesAt', {textDocument: {uri}, msec});
    editor.setDecorations(sounding, notes.map((n) => client.protocol2CodeConverter.asRange(n.range)));
  }, 100);
}

async function playFromCursor() {
  const editor = await activePiece();
  if (!editor) return;
  const at = await client.sendRequest('orvello/timeAt', {
    textDocument: {uri: editor.document.uri.toString()},
    position: client.code2ProtocolConverter.asPosition(editor.selection.active),
  });
  await play(at ? at.msec : 0);
}

// Renders through the program with args before the file; what it says goes to the output channel.
async function render(args, what) {
  const editor = await activePiece();
  if (!editor) return;
  const file = editor.document.uri.fsPath;
  const output = vscode.window.createOutputChannel('Orvello', {log: false});
  output.show(true);
  const p = spawn(setting('program'), [...args, file], {cwd: path.dirname(file)});
  p.stderr.on('data', (d) => output.append(d.toString()));
  p.on('error', (e) => vscode.window.showErrorMessage(`Orvello: cannot run ${setting('program')}: ${e.message}`));
  p.on('exit', (code) => {
    if (code === 0) vscode.window.showInformationMessage(`Orvello: ${what} written`);
    else vscode.window.showErrorMessage(`Orvello: rendering failed (status ${code}); see the Orvello output`);
  });
}

function activate(context) {
  client = new LanguageClient('orvello', 'Orvello', {command: setting('server'), args: ['--stdio']},
    {documentSelector: [{scheme: 'file', language: 'orvello'}, {scheme: 'untitled', language: 'orvello'}]});
  client.start();
  // The program names the files after the piece (song.orv gives song.wav, song.flac, song.track1.wav).
  const commands = {
    'orvello.play': () => play(0),
    'orvello.playFromCursor': playFromCursor,
    'orvello.stop': stop,
    'orvello.renderWav': () => render([], 'WAV'),
    'orvello.renderFlac': () => render(['--format', 'flac'], 'FLAC'),
    'orvello.renderStems': () => render(['--stems'], 'stems'),
  };
  for (const [name, run] of Object.entries(commands)) context.subscriptions.push(vscode.commands.registerCommand(name, run));
}

function deactivate() {
  stop();
  return client ? client.stop() : undefined;
}

module.exports = {activate, deactivate};
