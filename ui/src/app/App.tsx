// The window: the one owner of the interface's state. It draws the screens from the state, hands
// their callbacks to the flows (src/flows), and holds the subscriptions and the shortcuts.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef } from "react";
import { useTranslation } from "react-i18next";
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
import { answerFit, dropHandlers, leaveFit, runExport, runImport } from "@/flows/audio/flow";
import { historyLocked } from "@/flows/audio/reducer";
import { applyValue, group, renameByPattern, renameSong, replicate } from "@/flows/batch/flow";
import { client as realClient, type Client } from "@/flows/client";
import { requestCounter, type FlowContext } from "@/flows/context";
import { connect } from "@/flows/connection/flow";
import { followSelection } from "@/flows/detail/flow";
import { editMemoryField, editSystemField, undoOrRedo, ungroupSong } from "@/flows/edits/flow";
import { NoticeBox } from "@/components/ui/notice-box";
import { PedalFlowDialogs } from "@/dialogs/pedal/PedalFlowDialogs";
import {
  acknowledgeInterrupted,
  cancelWrite,
  confirmWrite,
  requestDisconnect,
  savePedalScene,
  savingNow,
  startWrite,
  writingNow,
} from "@/flows/pedal/flow";
import { holdsOpen } from "@/flows/pedal/holds";
import { answerSaveQuestion, closeProgress, save } from "@/flows/save/flow";
import { requestSystemOpen, requestToolbarOpen, restoreHeldScene, runHeldOpen } from "@/flows/scene/flow";
import { loadSystemTab } from "@/flows/system/flow";
import { answerUnsaved, unsavedQuestion } from "@/flows/unsaved/flow";
import { requestQuit } from "@/flows/window/quit";
import type { Tab } from "@/flows/window/reducer";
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
import { MemoryList, type BatchMode } from "@/screens/main-window/list";
import type { SongView } from "@/lib/api/types";
import { counts, hasRows as hasRowsOf, nameLength, pedalState, rowOf } from "./state";
import { useAppState } from "./store";

// The window's frame is drawn again only when its own props change: a save's progress, a selection
// or a question redraws what it changes, not the toolbar's tooltips and the status bar.
const FrameHeader = memo(Header);
const FrameStatusBar = memo(StatusBar);
const FrameBanners = memo(Banners);

/** Command or Control with "," and neither Alt nor Shift. */
export function isSettingsShortcut(e: KeyboardEvent): boolean {
  return (e.metaKey || e.ctrlKey) && !e.altKey && !e.shiftKey && e.key === ",";
}

/** Whether a modal dialog is on screen (every dialog is drawn by the dialog frame). */
function dialogShown(): boolean {
  return document.querySelector('[role="dialog"][aria-modal="true"]') !== null;
}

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

  const runUndo = useCallback(
    async (which: "undo" | "redo") => {
      // An import and its fit question come first: an undo in between would split them.
      if (historyLocked(getState().audio)) return;
      await commitTyped();
      await undoOrRedo(ctx, which);
    },
    [ctx, commitTyped, getState],
  );

  const openSettings = useCallback(() => dispatch({ type: "window/settingsOpened" }), [dispatch]);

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
      onOpenSettings(openSettings),
      onQuitRequested(() => void requestQuit(ctx)),
      onOpenLink((key) => {
        if (isHelpLinkKey(key)) void openHelpLink(key);
      }),
      // A package handed over during a write, a save or one of their dialogs waits for them.
      onSceneOpened((path) => {
        if (holdsOpen(getState())) dispatch({ type: "pedal/openDeferred", path });
        else void requestSystemOpen(ctx, path);
      }),
      onFileDrop(
        dropHandlers(
          memoryAtPoint,
          (index) => dispatch({ type: "list/hovered", index }),
          (index, path) => void runImport(ctx, index, path),
        ),
      ),
    ];
    const onKeyDown = (e: KeyboardEvent) => {
      if (!(e.metaKey || e.ctrlKey)) return;
      if (e.key === ",") {
        if (e.altKey || e.shiftKey) return;
        e.preventDefault();
        if (!dialogShown()) openSettings();
        return;
      }
      const key = e.key.toLowerCase();
      if (key !== "z" && key !== "y" && key !== "s") return;
      e.preventDefault();
      // Under a dialog, or while a write or a save runs, these keys do nothing at all: an undo
      // under a question would change what the question is about.
      if (dialogShown() || writingNow(ctx) || savingNow(ctx)) return;
      if (key === "z") void runUndo(e.shiftKey ? "redo" : "undo");
      else if (key === "y") void runUndo("redo");
      else void commitTyped().then(() => save(ctx));
    };
    window.addEventListener("keydown", onKeyDown);
    return () => {
      ends.forEach((end) => end());
      window.removeEventListener("keydown", onKeyDown);
    };
  }, [ctx, dispatch, getState, openSettings, runUndo, commitTyped]);

  // An open that waited (a package from the system, the toolbar's Open) goes on once the write,
  // the save and their dialogs are over.
  const held = holdsOpen(state);
  const { deferredOpen, deferredToolbarOpen } = state.pedal;
  useEffect(() => {
    if (!held) runHeldOpen(ctx);
  }, [ctx, held, deferredOpen, deferredToolbarOpen]);

  // The settings dialog shows the pedal model; the profile is fetched once, a failure is ignored.
  const { settingsOpen } = state.window;
  const profile = state.scene.profile;
  useEffect(() => {
    if (!settingsOpen || profile) return;
    client.getProfile().then(
      (p) => dispatch({ type: "scene/profileLoaded", profile: p }),
      () => {},
    );
  }, [client, dispatch, settingsOpen, profile]);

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
  const historyBusy = historyLocked(audio);
  const dialogError = batch.dialogError == null ? null : sentence(batch.dialogError);
  const closeBatchDialog = () => dispatch({ type: "batch/closed" });
  // The replace notice's Undo takes back the import and the fit that followed it, one step at a time.
  const undoReplace = async () => {
    const steps = getState().audio.replaceToast?.pasos ?? 0;
    dispatch({ type: "audio/toastClosed" });
    for (let i = 0; i < steps; i++) await runUndo("undo");
  };

  const onConnect = useCallback(() => void connect(ctx), [ctx]);
  const onOpen = useCallback(() => void requestToolbarOpen(ctx), [ctx]);
  const onSave = useCallback(() => void save(ctx), [ctx]);
  const onWrite = useCallback(
    () => void (volume ? startWrite(ctx) : connect(ctx, { conservarEscena: true })),
    [ctx, volume],
  );
  const onUndo = useCallback(() => void runUndo("undo"), [runUndo]);
  const onRedo = useCallback(() => void runUndo("redo"), [runUndo]);
  const onDisconnect = useCallback(() => void requestDisconnect(ctx), [ctx]);
  const onEditMemory = useCallback(
    (section: string, field: string, value: string) => {
      // The memory whose fields are drawn, which may still be the previous one while the next loads.
      const index = getState().detail.detail?.index;
      return index == null ? Promise.resolve(null) : editMemoryField(ctx, index, section, field, value);
    },
    [ctx, getState],
  );
  const onEditSystem = useCallback(
    (section: string, field: string, value: string) => editSystemField(ctx, section, field, value),
    [ctx],
  );

  // The list and the panel are drawn again only when their own props change: a detail arriving
  // does not redraw 99 rows, an edit of one row does not redraw the panel's other groups.
  const { rows, songs } = state.scene;
  const { focusReturn, selection, hoveredRow } = state.list;
  const onSelect = useCallback((index: number) => dispatch({ type: "list/selected", index }), [dispatch]);
  const onOpenDetail = useCallback((index: number) => dispatch({ type: "list/detailOpened", index }), [dispatch]);
  const onBatch = useCallback((index: number, mode: BatchMode) => dispatch({ type: "list/batchGesture", index, mode }), [dispatch]);
  const onUngroup = useCallback((song: SongView) => void ungroupSong(ctx, song.id), [ctx]);
  const onHover = useCallback((index: number | null) => dispatch({ type: "list/hovered", index }), [dispatch]);
  const onRenameSong = useCallback((song: SongView) => dispatch({ type: "song/renameAsked", song }), [dispatch]);
  const onImport = useCallback((index: number) => void runImport(ctx, index), [ctx]);
  const onExport = useCallback((index: number) => void runExport(ctx, index), [ctx]);
  const memoryList = useMemo(
    () => (
      <MemoryList
        rows={rows}
        selectedIndex={selectedIndex}
        onSelect={onSelect}
        onOpenDetail={onOpenDetail}
        devolverFoco={focusReturn}
        seleccion={selection}
        onSeleccionLote={onBatch}
        songs={songs}
        onDesagruparCancion={onUngroup}
        onRenombrarCancion={onRenameSong}
        onSoltarAudio={onImport}
        filaSobrevolada={hoveredRow}
        onSobrevolarFila={onHover}
      />
    ),
    [rows, selectedIndex, onSelect, onOpenDetail, focusReturn, selection, onBatch, songs, onUngroup, onRenameSong, onImport, hoveredRow, onHover],
  );
  const onClosePanel = useCallback(() => dispatch({ type: "list/panelClosed" }), [dispatch]);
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
          onEdit={onEditMemory}
          onClose={onClosePanel}
          onImport={onImport}
          onExport={onExport}
          exportadoEn={exportedTo}
          silencio={silence}
          seccionAudio={audioSection}
          versionAudio={audioVersion}
        />
      ) : null,
    [panelOpen, profile, shown, shownRow, onEditMemory, onClosePanel, onImport, onExport, exportedTo, silence, audioVersion],
  );

  return (
    <div className="flex h-full flex-col bg-background-deep">
      <FrameHeader
        hayEscena={hasRows}
        conLoop={withLoop}
        total={profile?.memory_count ?? state.scene.rows.length}
        rutaPaquete={state.scene.packagePath}
        puedeDeshacer={editState.can_undo && !historyBusy}
        puedeRehacer={editState.can_redo && !historyBusy}
        volumen={volume}
        buscando={finding}
        comprobando={state.pedal.planning}
        onAbrir={onOpen}
        onGuardar={onSave}
        onEscribir={onWrite}
        onDeshacer={onUndo}
        onRehacer={onRedo}
        onConectar={onConnect}
        onDesconectar={onDisconnect}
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
        error={state.window.error}
        escritoEnPedal={state.window.writeResult}
        avisoPedal={state.window.pedalNotice}
        guardadoEn={state.window.savedTo}
        validacion={state.scene.scene?.validation ?? null}
      />
      <div className="flex min-h-0 flex-1 gap-2 px-2">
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
                  onChange={(id) => dispatch({ type: "window/tabChanged", tab: id as Tab })}
                />
              </div>
              {tab === "memories" && (
                <BatchBar
                  seleccion={state.list.selection}
                  onLimpiar={() => dispatch({ type: "list/batchCleared" })}
                  onAplicarValor={() => dispatch({ type: "batch/opened", dialog: "apply" })}
                  onReplicar={() => dispatch({ type: "batch/opened", dialog: "replicate" })}
                  onRenombrar={() => dispatch({ type: "batch/opened", dialog: "rename" })}
                  onAgrupar={() => dispatch({ type: "batch/opened", dialog: "group" })}
                />
              )}
              <TabPanel id="memories" activa={tab} className="flex min-h-0 flex-1 flex-col outline-none">
                {memoryList}
              </TabPanel>
              <TabPanel id="system" activa={tab} className="min-h-0 flex-1 overflow-y-auto outline-none">
                {state.system.sections && (
                  <SystemView ref={systemRef} secciones={state.system.sections} valores={state.system.values} onEdit={onEditSystem} />
                )}
              </TabPanel>
            </>
          ) : (
            <WelcomeScreen onConnect={onConnect} conectando={finding} />
          )}
        </main>
        {tab === "memories" && panel}
      </div>
      <FrameStatusBar
        hayEscena={hasRows}
        conLoop={withLoop}
        vacias={empty}
        porRevisar={review}
        sinGuardar={editState.dirty}
        pedal={pedalState(state)}
        onAjustes={openSettings}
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
          accion={{ etiqueta: t("toast.undo"), onClick: undoReplace }}
          onCerrar={() => dispatch({ type: "audio/toastClosed" })}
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
