import { render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { LocaleProvider } from '../i18n/LocaleContext';

/** Renders a view inside a router and the given language, as pages are. */
export function renderInApp(view: ReactElement, { locale = 'pt-BR', path = '/' } = {}) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <LocaleProvider locale={locale}>{view}</LocaleProvider>
    </MemoryRouter>,
  );
}
