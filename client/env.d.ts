interface ImportMetaEnv {
  /** Origin of the workspace server, fixed when the interface is built. */
  readonly QUORVIA_API_ORIGIN?: string;
  /** Public web address shown before workspace slugs, ending in "/" (default "quorvia.app/"). */
  readonly QUORVIA_WORKSPACE_PREFIX?: string;
  /** Company web address named in the registration security note. */
  readonly QUORVIA_COMPANY_URL?: string;
  /** Download page named when the app talks to the wrong service. */
  readonly QUORVIA_DOWNLOAD_URL?: string;
}
interface ImportMeta {
  readonly env: ImportMetaEnv;
}
/** The default origin of the workspace server, from package.json ("config": {"apiOrigin"}). */
declare const __QUORVIA_DEFAULT_API_ORIGIN__: string;
