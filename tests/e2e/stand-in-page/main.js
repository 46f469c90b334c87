// Stand-in front end for the shell's end-to-end tests: connects to the bridge, records the
// events it receives and shows the window once the fonts are ready, like the real front end.
const registro = { events: [], drops: [] };
window.__standIn = registro;
new QWebChannel(qt.webChannelTransport, (canal) => {
  const bridge = canal.objects.bridge;
  bridge.backendEvent.connect((name, payload) => registro.events.push({ name, payload }));
  bridge.fileDrop.connect((kind, paths, x, y) => registro.drops.push({ kind, paths: JSON.parse(paths), x, y }));
  registro.ready = true;
  document.fonts.ready.then(() => setTimeout(() => bridge.showWindow(), 30));
});
