/** The application version, from the repository's VERSION file at build time. */
declare const __APP_VERSION__: string;
