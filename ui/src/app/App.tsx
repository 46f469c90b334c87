// The window: the one owner of the interface's state. It draws the screens from the state, hands
// their callbacks to the flows (src/flows), and holds the subscriptions and the shortcuts.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef } from "react";
import { useTranslation } from "react-i18next";
import { HeldCover } from "@/components/HeldCover";
import { SettingsDialog } from "@/components/SettingsDialog";
import { StatusBar } from "@/components/StatusBar";
import { TabPanel, Tabs } from "@/components/Tabs";
import { WelcomeScreen } from "@/components/WelcomeScreen";
import { Toast } from "@/components/Toast";
import { ApplyValueDialog } from "@/dialogs/batch/ApplyValueDialog";
import { GroupSongDialog } from "@/dialogs/batch/GroupSongDialog";
import { RenamePatternDialog } from "@/dialogs/batch/RenamePatternDialog";
import { RenameSongDialog } from "@/dialogs/batch/RenameSongDialog";
import { ReplicateDialog } from "@/dialogs/batch/ReplicateDialog";
import { UnsavedChangesDialog } from "@/dialogs/unsaved/UnsavedChangesDialog";
import { answerFit, dropHandlers, leaveFit, runImport } from "@/flows/audio/flow";
import { historyLocked } from "@/flows/audio/reducer";
import { applyValue, group, renameByPattern, renameSong, replicate } from "@/flows/batch/flow";
import { client as realClient, type Client } from "@/flows/client";
import { requestCounter, type FlowContext } from "@/flows/context";
import { followSelection } from "@/flows/detail/flow";
import { ListsClosed } from "@/components/ui/combobox";
import { NoticeBox } from "@/components/ui/notice-box";
import { PedalFlowDialogs } from "@/dialogs/pedal/PedalFlowDialogs";
import { acknowledgeInterrupted, cancelWrite, confirmWrite, savePedalScene } from "@/flows/pedal/flow";
import { holdsOpen, saveOrWriteUnderWay, sceneHeld } from "@/flows/holds/rule";
import { runHeld } from "@/flows/holds/run";
import { answerSaveQuestion, closeProgress } from "@/flows/save/flow";
import { requestSystemOpen, restoreHeldScene } from "@/flows/scene/flow";
import { loadSystemTab } from "@/flows/system/flow";
import { answerUnsaved, unsavedQuestion } from "@/flows/unsaved/flow";
import { requestQuit } from "@/flows/window/quit";
import { currentLanguage } from "@/i18n";
import { setMenuLanguage } from "@/lib/api/commands";
import { memoryAtPoint, onFileDrop, onOpenLink, onOpenSettings, onQuitRequested, onSceneOpened } from "@/lib/api/events";
import { useFailureSentence } from "@/lib/api/failures";
import { isHelpLinkKey, openHelpLink } from "@/lib/api/shell";
import { Banners } from "@/screens/main-window/Banners";
import { AudioSection } from "@/screens/main-window/audio/AudioSection";
import { FitDialog } from "@/screens/main-window/audio/FitDialog";
import { BatchBar } from "@/screens/main-window/batch/BatchBar";
import {
  MemoryDetailPanel,
  SystemView,
  type AudioSectionSlotProps,
  type MemoryDetailPanelHandle,
  type SystemViewHandle,
} from "@/screens/main-window/detail";
import { Header } from "@/screens/main-window/Header";
import { MemoryList } from "@/screens/main-window/list";
import { windowHandlers } from "./handlers";
import { counts, hasRows as hasRowsOf, nameLength, pedalState, rowOf } from "./state";
import { useAppState } from "./store";

// The window's frame is drawn again only when its own props change: a save's progress, a selection
// or a question redraws what it changes, not the toolbar's tooltips and the status bar.
const FrameHeader = memo(Header);
const FrameStatusBar = memo(StatusBar);
const FrameBanners = memo(Banners);

export interface AppProps {
  /** The command client; tests hand in a fake. */
  client?: Client;
}

export function App({ client = realClient }: AppProps = {}) {
  const { t, i18n } = useTranslation();
  const sentence = useFailureSentence();
  const { state, dispatch, getState } = useAppState();

  const ctx = useMemo<FlowContext>(
    () => ({
      client,
      dispatch,
      getState,
      nextRequest: requestCounter(),
      pendingEdits: new Set(),
    }),
    [client, dispatch, getState],
  );

  const panelRef = useRef<MemoryDetailPanelHandle>(null);
  const systemRef = useRef<SystemViewHandle>(null);
  /** Sends what the user typed in a field and has not sent yet, as leaving the field would. */
  const commitTyped = useCallback(async () => {
    await Promise.all([panelRef.current?.commitPending(), systemRef.current?.commitPending()]);
  }, []);

  const on = useMemo(() => windowHandlers(ctx, commitTyped), [ctx, commitTyped]);

  // The application menu follows the interface language, from the start and at every change.
  useEffect(() => {
    setMenuLanguage(currentLanguage()).catch(() => {});
  }, [i18n.resolvedLanguage]);

  // A page loaded again after its renderer ended finds the scene the back end still holds.
  useEffect(() => {
    void restoreHeldScene(ctx);
  }, [ctx]);

  useEffect(() => {
    const ends = [
      onOpenSettings(on.openSettings),
      onQuitRequested(() => void requestQuit(ctx)),
      onOpenLink((key) => {
        if (isHelpLinkKey(key)) void openHelpLink(key);
      }),
      onSceneOpened((path) => void requestSystemOpen(ctx, path)),
      onFileDrop(
        dropHandlers(
          // A file dropped on a row while the scene is held waits its turn, as an import does.
          memoryAtPoint,
          on.hover,
          (index, path) => void runImport(ctx, index, path),
        ),
      ),
    ];
    window.addEventListener("keydown", on.keyDown);
    return () => {
      ends.forEach((end) => end());
      window.removeEventListener("keydown", on.keyDown);
    };
  }, [ctx, on]);

  // What waited (a package from the system, the toolbar's Open, a connection, a disconnect, a
  // write, a save, an import, a quit's question, the settings) runs once nothing holds the window,
  // one after another.
  const held = holdsOpen(state);
  const waiting = state.holds.queue;
  useEffect(() => {
    if (!held) runHeld(ctx);
  }, [ctx, held, waiting]);
  // From the click on Save or Write to pedal until its dialog is answered, the list, the panel
  // and the system view take no input, as under the dialog itself.
  const sceneBusy = saveOrWriteUnderWay(state);
  const historyHeld = historyLocked(state.audio) || sceneHeld(state);

  const { settingsOpen } = state.window;
  const profile = state.scene.profile;

  // Detail loading follows the panel and the selection; asked before the frame is painted, so the
  // answer can make the next one.
  const { panelOpen, selectedIndex } = state.list;
  useLayoutEffect(() => {
    void followSelection(ctx);
  }, [ctx, panelOpen, selectedIndex]);

  // System tab loading: on entering the tab, on every open, and when an undo changed the settings.
  const hasRows = hasRowsOf(state);
  const { tab } = state.window;
  const { openCount } = state.scene;
  const systemReload = state.system.reload;
  useEffect(() => {
    if (tab === "system" && hasRows) void loadSystemTab(ctx);
  }, [ctx, tab, hasRows, openCount, systemReload]);

  const { withLoop, empty, review } = counts(state);
  const { editState } = state.edits;
  const { volume, finding } = state.connection;
  // The panel draws the memory asked for from its row at once, beside the last detail loaded.
  const shown = state.detail.detail;
  const shownRow = shown ? rowOf(state, state.detail.index ?? shown.index) : undefined;
  const unsaved = unsavedQuestion(state);
  const { audio, batch } = state;
  const dialogError = batch.dialogError == null ? null : sentence(batch.dialogError);
  const closeBatchDialog = () => dispatch({ type: "batch/closed" });

  // The list and the panel are drawn again only when their own props change: a detail arriving
  // does not redraw 99 rows, an edit of one row does not redraw the panel's other groups.
  const { rows, songs } = state.scene;
  const { focusReturn, selection, hoveredRow } = state.list;
  const memoryList = useMemo(
    () => (
      <MemoryList
        rows={rows}
        selectedIndex={selectedIndex}
        onSelect={on.select}
        onOpenDetail={on.openDetail}
        devolverFoco={focusReturn}
        seleccion={selection}
        onSeleccionLote={on.batchGesture}
        songs={songs}
        onDesagruparCancion={on.ungroup}
        onRenombrarCancion={on.renameSong}
        onSoltarAudio={on.importAudio}
        filaSobrevolada={hoveredRow}
        onSobrevolarFila={on.hover}
      />
    ),
    [rows, selectedIndex, focusReturn, selection, songs, hoveredRow, on],
  );
  const { audioVersion } = state.detail;
  const exportedTo = state.audio.exportedTo;
  const silence = (shownRow && state.audio.silenceByMemory[shownRow.index]) ?? null;
  const panel = useMemo(
    () =>
      panelOpen && profile && shown && shownRow ? (
        <MemoryDetailPanel
          ref={panelRef}
          profile={profile}
          detail={shown}
          row={shownRow}
          onEdit={on.editMemory}
          onClose={on.closePanel}
          onImport={on.importAudio}
          onExport={on.exportAudio}
          exportadoEn={exportedTo}
          silencio={silence}
          seccionAudio={audioSection}
          versionAudio={audioVersion}
        />
      ) : null,
    [panelOpen, profile, shown, shownRow, exportedTo, silence, audioVersion, on],
  );

  return (
    <div className="flex h-full flex-col bg-background-deep">
      <FrameHeader
        hayEscena={hasRows}
        conLoop={withLoop}
        total={profile?.memory_count ?? state.scene.rows.length}
        rutaPaquete={state.scene.packagePath}
        puedeDeshacer={editState.can_undo && !historyHeld}
        puedeRehacer={editState.can_redo && !historyHeld}
        volumen={volume}
        buscando={finding}
        comprobando={state.pedal.planning}
        onAbrir={on.open}
        onGuardar={on.save}
        onEscribir={on.write}
        onDeshacer={on.undo}
        onRehacer={on.redo}
        onConectar={on.connect}
        onDesconectar={on.disconnect}
      />
      {state.busy.running > 0 && (
        <div role="status" data-ocupado="true" className="mx-2 mb-2 h-1 overflow-hidden rounded-full bg-muted">
          <span className="sr-only">{t("app.busy")}</span>
          <div className="h-full w-1/3 animate-pulse rounded-full bg-action motion-reduce:animate-none" />
        </div>
      )}
      {state.pedal.quitHeld === "save" && !state.save.saveProgress && (
        <NoticeBox variante="info" disposicion="banner" role="status" data-cierre-pendiente="true">
          {t("quit.waitForSave")}
        </NoticeBox>
      )}
      <FrameBanners
        errores={state.window.errors}
        escritoEnPedal={state.window.writeResult}
        avisoPedal={state.window.pedalNotice}
        guardadoEn={state.window.savedTo}
        validacion={state.scene.scene?.validation ?? null}
      />
      {/* A list opened from a field closes when the scene is held: it is drawn outside this area. */}
      <ListsClosed.Provider value={sceneHeld(state)}>
        <div className="relative flex min-h-0 flex-1 gap-2 px-2">
          <main className="flex min-h-0 min-w-0 flex-1 flex-col overflow-hidden rounded-xl border bg-background">
            {hasRows ? (
              <>
                <div className="flex shrink-0 items-center px-4 pb-2 pt-3">
                  <Tabs
                    tabs={[
                      { id: "memories", label: t("tabs.memories") },
                      { id: "system", label: t("tabs.system") },
                    ]}
                    activa={tab}
                    onChange={on.tabChanged}
                  />
                </div>
                {tab === "memories" && (
                  <BatchBar
                    seleccion={state.list.selection}
                    onLimpiar={on.clearBatch}
                    onAplicarValor={on.applyValue}
                    onReplicar={on.replicate}
                    onRenombrar={on.rename}
                    onAgrupar={on.group}
                  />
                )}
                <TabPanel id="memories" activa={tab} className="flex min-h-0 flex-1 flex-col outline-none">
                  {memoryList}
                </TabPanel>
                <TabPanel id="system" activa={tab} className="min-h-0 flex-1 overflow-y-auto outline-none">
                  {state.system.sections && (
                    <SystemView ref={systemRef} secciones={state.system.sections} valores={state.system.values} onEdit={on.editSystem} />
                  )}
                </TabPanel>
              </>
            ) : (
              <WelcomeScreen onConnect={on.connect} conectando={finding} />
            )}
          </main>
          {tab === "memories" && panel}
          <HeldCover on={sceneBusy} />
        </div>
      </ListsClosed.Provider>
      <FrameStatusBar
        hayEscena={hasRows}
        conLoop={withLoop}
        vacias={empty}
        porRevisar={review}
        sinGuardar={editState.dirty}
        pedal={pedalState(state)}
        onAjustes={on.openSettings}
      />
      {unsaved && (
        <UnsavedChangesDialog
          cuerpo={t(unsaved.body)}
          onGuardar={() => void answerUnsaved(ctx, "save")}
          onDescartar={() => void answerUnsaved(ctx, "discard")}
          onCancelar={() => void answerUnsaved(ctx, "cancel")}
        />
      )}
      {batch.batchDialog === "apply" && profile && (
        <ApplyValueDialog
          profile={profile}
          seleccion={state.list.selection}
          onAplicar={(section, field, value) => void applyValue(ctx, section, field, value)}
          onCancelar={closeBatchDialog}
          error={dialogError}
        />
      )}
      {batch.batchDialog === "replicate" && (
        <ReplicateDialog
          rows={state.scene.rows}
          seleccion={state.list.selection}
          onReplicar={(source) => void replicate(ctx, source)}
          onCancelar={closeBatchDialog}
          error={dialogError}
        />
      )}
      {batch.batchDialog === "rename" && profile && (
        <RenamePatternDialog
          seleccion={state.list.selection}
          maximoNombre={nameLength(state)}
          onRenombrar={(prefix) => void renameByPattern(ctx, prefix)}
          onCancelar={closeBatchDialog}
          error={dialogError}
        />
      )}
      {batch.batchDialog === "group" && state.list.selection.length > 0 && (
        <GroupSongDialog
          primera={state.list.selection[0]}
          ultima={state.list.selection[state.list.selection.length - 1]}
          conflicto={batch.songConflict}
          onAgrupar={(name, confirm) => void group(ctx, name, confirm)}
          onCancelar={closeBatchDialog}
          error={dialogError}
        />
      )}
      {batch.songToRename && (
        <RenameSongDialog
          key={batch.songToRename.id}
          song={batch.songToRename}
          onRenombrar={(name) => void renameSong(ctx, batch.songToRename!.id, name)}
          onCancelar={() => dispatch({ type: "song/renameClosed" })}
          error={dialogError}
        />
      )}
      {audio.fitRequest && (
        <FitDialog
          proposal={audio.fitRequest.proposal}
          vueltaAPreguntar={audio.fitRequest.vueltaAPreguntar}
          onAjustar={(measures, tempoTenths, remember) => void answerFit(ctx, measures, tempoTenths, remember)}
          onDejarComoEsta={(remember) => leaveFit(ctx, remember)}
        />
      )}
      {audio.replaceToast && !audio.fitRequest && (
        <Toast
          key={`${audio.replaceToast.index}-${audio.replaceToast.pasos}`}
          mensaje={t("toast.replaced", { n: audio.replaceToast.index })}
          accion={{ etiqueta: t("toast.undo"), onClick: on.undoReplace }}
          onCerrar={on.closeToast}
        />
      )}
      <PedalFlowDialogs
        save={state.save}
        pedal={state.pedal}
        volume={volume}
        onResponderAudio={(yes) => answerSaveQuestion(ctx, yes)}
        onCerrarProgreso={() => closeProgress(ctx)}
        onGuardarPedal={() => void savePedalScene(ctx)}
        onEscribir={() => void confirmWrite(ctx)}
        onCancelarEscritura={() => cancelWrite(ctx)}
        onEntendidoUltimaEscritura={() => acknowledgeInterrupted(ctx)}
        onCerrarUltimaEscritura={() => dispatch({ type: "pedal/interruptedClosed" })}
        onCerrarAvisoArchivo={() => dispatch({ type: "pedal/fileNoticeClosed" })}
      />
      {settingsOpen && <SettingsDialog perfil={profile} onCerrar={() => dispatch({ type: "window/settingsClosed" })} />}
    </div>
  );
}

/** The detail panel's audio slot. */
const audioSection = (p: AudioSectionSlotProps) => <AudioSection {...p} />;
