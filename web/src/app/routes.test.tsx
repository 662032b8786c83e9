import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryRouter, useLocation } from 'react-router-dom';
import { isOverviewPath } from '../shell/navigation';
import { AppRoutes, NAVIGATION } from './routes';

function Where() {
  const { pathname } = useLocation();
  return <output data-testid="where">{pathname}</output>;
}

beforeEach(() => {
  vi.stubGlobal('matchMedia', (query: string) => ({
    matches: false,
    media: query,
    addEventListener: () => {},
    removeEventListener: () => {},
  }));
  vi.stubGlobal('scrollTo', () => {});
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('route table', () => {
  it.each(['/staff/agents/7', '/STAFF/x', '/staff/'])('%s redirects to /', (path) => {
    render(
      <MemoryRouter initialEntries={[path]}>
        <AppRoutes />
        <Where />
      </MemoryRouter>,
    );
    expect(screen.getByTestId('where').textContent).toBe('/');
  });

  it.each(['/nowhere', '/i', '/people/7/extra/deep'])('%s shows the not-found line inside the shell', (path) => {
    render(
      <MemoryRouter initialEntries={[path]}>
        <AppRoutes />
      </MemoryRouter>,
    );
    const main = screen.getByRole('main');
    expect(main.id).toBe('main');
    // The page holds only the empty line: a hidden ">" mark, then the text.
    expect(main.children).toHaveLength(1);
    const line = main.children[0];
    expect(line.className).toBe('empty');
    expect(line.querySelector('.empty-mark')?.getAttribute('aria-hidden')).toBe('true');
    expect(line.textContent).toBe('> This page does not exist.');
    expect(screen.getByRole('link', { name: 'Skip to content' }).getAttribute('href')).toBe('#main');
  });
});

describe('navigation', () => {
  it.each([
    ['/', true],
    ['/inbox/', true],
    ['/inbox//', true],
    ['/references', true],
    ['/i/3', false],
    ['/settings/user', false],
    ['', true],
  ])('%j is an overview path: %s', (path, overview) => expect(isOverviewPath(path, NAVIGATION.groups)).toBe(overview));
});
