// Words of the bar that shows a page's boxes.
export const STRINGS = {
  en: {
    alert: "This page says:",
    confirm: "This page asked for a confirmation (answered “Cancel”):",
    prompt: "This page asked for a text (nothing was entered):",
    dismiss: "Close",
    stop: "Stop dialogs from this page",
    stopped: "Dialogs from this page are no longer shown.",
  },
  fr: {
    alert: "Cette page affiche :",
    confirm: "Cette page a demandé une confirmation (réponse : « Annuler ») :",
    prompt: "Cette page a demandé un texte (rien n’a été saisi) :",
    dismiss: "Fermer",
    stop: "Ne plus afficher les boîtes de cette page",
    stopped: "Les boîtes de cette page ne sont plus affichées.",
  },
  es: {
    alert: "Esta página dice:",
    confirm: "Esta página pidió una confirmación (respuesta: «Cancelar»):",
    prompt: "Esta página pidió un texto (no se introdujo nada):",
    dismiss: "Cerrar",
    stop: "No mostrar más cuadros de esta página",
    stopped: "Los cuadros de esta página ya no se muestran.",
  },
  de: {
    alert: "Diese Seite meldet:",
    confirm: "Diese Seite bat um eine Bestätigung (Antwort: „Abbrechen“):",
    prompt: "Diese Seite bat um einen Text (nichts eingegeben):",
    dismiss: "Schließen",
    stop: "Dialoge dieser Seite nicht mehr anzeigen",
    stopped: "Dialoge dieser Seite werden nicht mehr angezeigt.",
  },
  ja: {
    alert: "このページからのメッセージ:",
    confirm: "このページは確認を求めました(「キャンセル」と回答):",
    prompt: "このページは入力を求めました(何も入力されていません):",
    dismiss: "閉じる",
    stop: "このページのダイアログを表示しない",
    stopped: "このページのダイアログは表示されなくなりました。",
  },
};
